// Private keys serve one request and go nowhere else: after succeeding and
// failing transfers of both kinds (refused by the node, refused by the
// service's own checks, malformed, with the node gone), a key in the query
// of every route and in form bodies, neither the service's standard output
// and error nor any of its log files (access log included, text and JSON
// lines), nor the node's state, holds a key: not its text, not its bytes in
// hex, not the raw bytes, not a 16-character piece of any of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain/base58.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "crypto/hex.hpp"
#include "raw_client.hpp"
#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a key must not leave behind: its text, the hex and the raw form of its
// secret bytes, and pieces of each. An ed25519 key's second half is the
// public key, which its address shows: only the seed half is secret.
std::vector<std::string> traces(const DevAccount& account) {
  Bytes secret = account.scheme == "ed25519" ? chain::Decode(account.pri)
                                             : crypto::fromHex(account.pri).value();
  if (account.scheme == "ed25519") secret.resize(32);
  const std::string hex = crypto::toHex(secret);
  const std::string raw(secret.begin(), secret.end());
  std::vector<std::string> out = {account.pri, hex, raw};
  for (const std::string& whole : {account.pri, hex})
    for (std::size_t at = 0; at + 16 <= whole.size(); at += 8) out.push_back(whole.substr(at, 16));
  out.push_back(raw.substr(0, 8));
  out.push_back(raw.substr(24, 8));
  return out;
}

// The service's log settings of a run: its access log and line format.
struct LogSetup {
  std::string name;
  std::vector<std::string> config;
  std::string accessLine;  // a piece of an access line the run must show
  bool accessInOutput;     // the access log on standard output, not in a file
};

class KeyHygiene : public ::testing::TestWithParam<LogSetup> {};

// A form POST (AcceptFormBody) of `body` to `route`.
std::string formPost(std::string_view route, std::string_view body) {
  return "POST " + std::string(route) +
         " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST_P(KeyHygiene, NoKeyReachesAnOutputALogFileOrTheNode) {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  StackOptions options;
  options.serviceConfig = GetParam().config;
  options.serviceConfig.push_back("AcceptFormBody = true");
  Stack stack("key-hygiene-" + GetParam().name, std::move(options));
  ASSERT_TRUE(stack.start()) << stack.problem;
  const DevAccount& secp0 = stack.account("secp256k1", 0);
  const DevAccount& secp1 = stack.account("secp256k1", 1);
  const DevAccount& ed0 = stack.account("ed25519", 0);
  const DevAccount& ed1 = stack.account("ed25519", 1);
  const auto ok = [](const ApiReply& reply) { EXPECT_EQ(reply.errCode(), 0) << reply.body; };
  const auto failed = [](const ApiReply& reply) { EXPECT_EQ(reply.errCode(), 1001) << reply.body; };

  // Succeeding: both schemes natively, tokens, a key with "0x".
  ok(sendQel(stack, secp0, ed0.address, "1", 0));
  ok(sendQel(stack, ed0, secp0.address, "1", 0));
  ok(sendToken(stack, secp0, secp1.ethAddress, "1", 1));
  ok(sendQel(stack, secp1, ed1.address, "1", 0, "0x" + secp1.pri));
  // Refused by the node: nonces, an overdraft.
  failed(sendQel(stack, secp0, ed0.address, "1", 9));
  failed(sendQel(stack, ed1, secp0.address, "5000000", 0));
  failed(sendToken(stack, secp0, secp1.ethAddress, "1", 9));
  failed(sendToken(stack, stack.account("secp256k1", 2), secp0.ethAddress, "1", 0));  // no tokens
  // Refused by the service: foreign keys, broken keys, unreadable amounts.
  failed(sendQel(stack, secp1, ed0.address, "1", 1, secp0.pri));
  failed(sendQel(stack, ed1, secp0.address, "1", 0, ed0.pri));
  failed(sendQel(stack, ed0, secp0.address, "1", 1, ed0.pri.substr(0, 70)));
  failed(sendQel(stack, ed0, secp0.address, "1", 1, ed0.pri + "0OIl"));
  failed(sendToken(stack, secp1, secp0.ethAddress, "1", 1, secp0.pri));
  failed(sendToken(stack, secp0, secp1.ethAddress, "1", 2, secp0.pri + "a"));
  failed(sendToken(stack, secp0, secp1.ethAddress, "1", 2, "g" + secp0.pri.substr(1)));
  failed(sendToken(stack, ed0, secp1.ethAddress, "1", 2, ed0.pri));
  failed(sendQel(stack, secp0, ed0.address, "-1", 1));
  failed(sendToken(stack, secp0, secp1.ethAddress, "abc", 2));
  // Not even a transfer: refused by the frame with the key in the target.
  const std::string target = "/api/SendTransactionQel?pri=" + secp0.pri;
  const std::string close = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(
      rawExchange(stack.apiPort(), "GET " + target + std::string(70000, 'x') + close).status(),
      414);
  EXPECT_EQ(rawExchange(stack.apiPort(), "GET " + target + "%ZZ" + close).status(), 200);
  // (AcceptFormBody is on: a POST that is not a form is refused as such.)
  EXPECT_EQ(rawExchange(stack.apiPort(), "POST " + target + close).status(), 415);
  EXPECT_EQ(
      rawExchange(stack.apiPort(), "GET /api/sendtransactionqel?pri=" + secp0.pri + close).status(),
      404);
  // A key in the query of every route, and in form bodies.
  for (const char* route :
       {"GetBalance", "GetTokenBalance", "GetNonce", "SendTransactionQel", "SendTransactionToken",
        "GetTxByBlock", "GetTxByHash", "GetMaxBlock", "BuildTransactionQel", "SubmitTransactionQel",
        "BuildTransactionToken", "SubmitTransactionToken"})
    EXPECT_EQ(rawExchange(stack.apiPort(), "GET /api/" + std::string(route) + "?address=" +
                                               secp0.address + "&pri=" + secp1.pri + close)
                  .status(),
              200)
        << route;
  EXPECT_EQ(
      rawExchange(stack.apiPort(), formPost("/api/SendTransactionQel",
                                            "fromAddr=" + ed1.address + "&toAddr=" + secp0.address +
                                                "&pri=" + ed1.pri + "&amount=1&nonce=0"))
          .status(),
      200);
  EXPECT_EQ(rawExchange(stack.apiPort(),
                        formPost("/api/SendTransactionToken",
                                 "fromAddr=" + secp1.address + "&toAddr=" + secp0.ethAddress +
                                     "&pri=" + secp1.pri + "&amount=1&contract=0x00&nonce=7&dec=0"))
                .status(),
            200);
  // The routes of signing elsewhere take no key: one sent along in a form stays unread.
  EXPECT_EQ(rawExchange(stack.apiPort(),
                        formPost("/api/SubmitTransactionQel", "tx=00&sign=00&pri=" + secp1.pri))
                .status(),
            200);
  // With the node gone: signed, then the call fails (and is logged).
  stack.node()->signal(SIGKILL);
  stack.node()->wait();
  failed(sendQel(stack, secp0, ed0.address, "1", 1));
  failed(sendQel(stack, ed0, secp0.address, "1", 1));
  failed(sendToken(stack, secp0, secp1.ethAddress, "1", 2));
  ASSERT_FALSE(stack.service()->waitForLine("SendEthSignedRawTransaction err : rpc error").empty());
  // The orderly stop writes every queued log line before the process ends.
  const int status = stack.service()->stop();
  EXPECT_EQ(status, 0);

  // The haystacks: the service's output, its log files, the node's state.
  std::vector<std::pair<std::string, std::string>> haystacks = {
      {"standard output and error", stack.service()->output()}};
  std::size_t logFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(stack.directory())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("listener", 0) == 0) ++logFiles;
    if (name != "app.conf") haystacks.emplace_back(name, fileText(entry.path()));
  }
  EXPECT_GE(logFiles, 1u);
  // The access log has its lines, so the search looks where keys would show.
  const std::string access = GetParam().accessInOutput ? stack.service()->output()
                                                       : fileText(stack.directory() / "access.log");
  EXPECT_NE(access.find(GetParam().accessLine), std::string::npos) << access;
  // The log holds the failures, so the search looks where keys would show.
  EXPECT_NE(fileText(stack.directory() / "listener.log").find("SendEthSignedRawTransaction err :"),
            std::string::npos);
  for (const DevAccount* account : {&secp0, &secp1, &ed0, &ed1}) {
    for (const std::string& needle : traces(*account)) {
      for (const auto& [name, text] : haystacks) {
        EXPECT_EQ(text.find(needle), std::string::npos)
            << name << " holds a piece of the key of " << account->address;
        EXPECT_EQ(lower(text).find(lower(needle)), std::string::npos)
            << name << " holds a piece of the key of " << account->address << " (other case)";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LogSetups, KeyHygiene,
    ::testing::Values(
        LogSetup{"text", {"AccessLog = access.log"}, " /api/SendTransactionQel 200 ", false},
        LogSetup{"json",
                 {"AccessLog = stdout", "LogFormat = json"},
                 "\"method\":\"POST\",\"route\":\"/api/SendTransactionToken\"",
                 true}),
    [](const ::testing::TestParamInfo<LogSetup>& setup) { return setup.param.name; });

}  // namespace
}  // namespace qel::e2e
