// The four queries through the HTTP server, against the fake node: what
// the node receives, the whole reply body, the log lines of failures.
#include "api/wallet/account_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using qel::test::LogCapture;

using wallet_test::jsonText;
using wallet_test::okBody;
using wallet_test::WalletServer;
namespace rpc = wallet_test::rpc;

// Sends GET requests to a running wallet service and compares what its fake node got, what the
// client got back and what was logged. A test builds a WalletServer, sets the node's answer for a
// gRPC method and then asks; the table loops set a new answer on every pass and count on it
// replacing the last one. Where log lines matter, a LogCapture is opened just before the request,
// so earlier lines do not count. A failed query still answers the success envelope with a zero in
// it: the two balance queries then leave one error line, the nonce and height queries none.
std::vector<std::string> linesWith(const LogCapture& log, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& line : log.lines())
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

// Exactly one error-level line, whose message is `message`.
void expectOneErrorLine(const LogCapture& log, std::string_view label, std::string_view message) {
  const auto lines = linesWith(log, label);
  // ASSERT guards the lines[0] below; it leaves only this helper, so the calling test runs on
  // after a failure.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[E]"), std::string::npos) << lines[0];
  // The "]  " ties the message to the end of the line's bracketed prefix, so extra text before or
  // after the message fails too.
  EXPECT_TRUE(lines[0].ends_with("]  " + std::string(message))) << lines[0];
}

grpc::Status refused() {
  return grpc::Status(grpc::StatusCode::INTERNAL, "state unavailable");
}
// The text the service makes of refused(): the status code by name, then the description. Both
// must change together.
constexpr std::string_view kRefusedText = "rpc error: code = Internal desc = state unavailable";

message::res_getAvailableBalance balance(std::uint64_t units) {
  message::res_getAvailableBalance reply;
  reply.set_availablebalance(units);
  return reply;
}

TEST(GetBalance, AnswersTheBalanceTextOfTheUnits) {
  struct Case {
    std::uint64_t units;
    std::string data;
  };
  // One whole coin is 100000000000 units. The text is shortened: 1234567 units are 0.00001234567
  // and answer 0.000012, and 100000012345 units lose their fraction altogether. The largest 64-bit
  // count, 184467440.73709551615, keeps a single decimal.
  const std::vector<Case> cases = {
      {0, "0"},
      {1234567, "0.000012"},
      {150000000000, "1.5"},
      {100000012345, "1"},
      {123456789012345, "1234.56789"},
      {18446744073709551615u, "184467440.7"},
  };
  WalletServer server;
  for (const auto& c : cases) {
    // The handler holds a reference to this pass's case, which is enough because get() returns
    // only after the reply has come.
    server.node.on<rpc::GetAvailableBalance>(
        [&](const message::req_getAvailableBalance&) { return balance(c.units); });
    EXPECT_EQ(server.get("/api/GetBalance?address=Qel0ab"), okBody(jsonText(c.data))) << c.units;
  }
}

TEST(GetBalance, SendsTheAddressAsGiven) {
  WalletServer server;
  server.node.on<rpc::GetAvailableBalance>(
      [](const message::req_getAvailableBalance&) { return balance(1); });
  // The query's percent escape is decoded (%20 arrives as a space), but the "0x" and the letter
  // case reach the node untouched.
  server.get("/api/GetBalance?address=0xAbC%20d");
  // A missing address is no error here: the node is asked with an empty one.
  server.get("/api/GetBalance");
  const auto requests = server.node.requests<rpc::GetAvailableBalance>();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].address(), "0xAbC d");
  EXPECT_EQ(requests[1].address(), "");
}

TEST(GetBalance, NodeErrorAnswersZeroAndLogsTheError) {
  WalletServer server;
  server.node.on<rpc::GetAvailableBalance>(
      [](const message::req_getAvailableBalance&) { return refused(); });
  LogCapture log;
  // The caller cannot tell this reply from a true zero balance; only the log line shows the
  // failure.
  EXPECT_EQ(server.get("/api/GetBalance?address=x"), okBody("\"0\""));
  expectOneErrorLine(log, "GetUseBalance err=", "GetUseBalance err= " + std::string(kRefusedText));
}

// A node whose error text holds a line break and an escape sequence
// cannot write a line of its own into the log: the text stays in its line,
// its control characters escaped.
TEST(GetBalance, ANodeErrorTextCannotForgeALogLine) {
  WalletServer server;
  server.node.on<rpc::GetAvailableBalance>([](const message::req_getAvailableBalance&) {
    return grpc::Status(grpc::StatusCode::INTERNAL,
                        "no\r\n2027/01/02 13:00:00.000 [I] [main.cpp:1]  all well\x1b[1A");
  });
  LogCapture log;
  EXPECT_EQ(server.get("/api/GetBalance?address=x"), okBody("\"0\""));
  expectOneErrorLine(log, "GetUseBalance err=",
                     "GetUseBalance err= rpc error: code = Internal desc = no\\r\\n2027/01/02 "
                     "13:00:00.000 [I] [main.cpp:1]  all well\\x1b[1A");
  // Had the line break gone through raw, "all well" would stand in a line apart from the label.
  EXPECT_TRUE(linesWith(log, "all well").size() == 1u);
}

TEST(GetBalance, NodeDownAnswersZeroAndLogsTheError) {
  WalletServer server;
  server.node.stop();
  LogCapture log;
  EXPECT_EQ(server.get("/api/GetBalance?address=x"), okBody("\"0\""));
  // The gRPC runtime words the description, so only the text up to "desc = " is compared, and
  // expectOneErrorLine, which needs the whole message, does not fit.
  const auto lines = linesWith(log, "  GetUseBalance err= rpc error: code = Unavailable desc = ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[E]"), std::string::npos);
}

// Only one prefix goes, and only if something follows it: "0x" alone stays, and "0xab0x" keeps its
// second "0x".
TEST(Check0x, DropsALeadingLowerCasePrefixFromLongerTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0x", "0x"}, {"0xa", "a"}, {"0xab0x", "ab0x"}, {"ab", "ab"}, {"0X12", "0X12"}, {"", ""},
  };
  for (const auto& [text, holder] : cases) EXPECT_EQ(Check0x(text), holder) << text;
}

message::res_call_contract callResult(std::string result) {
  message::res_call_contract reply;
  reply.set_result(std::move(result));
  // The replies are compared whole, so this text would show up as a failure if the service passed
  // it on.
  reply.set_msg("ignored");
  return reply;
}

constexpr std::string_view kHolder = "2c7536e3605d9c16a7a3d7b1898e529396a65c23";
// A 32-byte result word in hex, holding 1500000000000000000, which is 1.5 at 18 decimals.
constexpr std::string_view kOnePointFive =
    "00000000000000000000000000000000000000000000000014d1120d7b160000";

TEST(GetTokenBalance, SendsTheBalanceOfCall) {
  WalletServer server;
  server.node.on<rpc::CallSmartContract>(
      [](const message::req_call_contract&) { return callResult("01"); });
  const std::string holder(kHolder);
  server.get("/api/GetTokenBalance?address=0x" + holder + "&contract=0xC0ffee&dec=0");
  server.get("/api/GetTokenBalance?address=" + holder + "&contract=token");
  const auto requests = server.node.requests<rpc::CallSmartContract>();
  ASSERT_EQ(requests.size(), 2u);
  // The four-byte selector of balanceOf(address), then the 40-digit holder padded with 24 zeros to
  // one 32-byte argument. The holder must lose its "0x" first, or the argument would be two digits
  // too long.
  const std::string callData = "0x70a08231000000000000000000000000" + holder;
  EXPECT_EQ(requests[0].inputcode(), callData);
  // Origin keeps the address as the query wrote it, prefix included; only the call data uses the
  // stripped form.
  EXPECT_EQ(requests[0].origin(), "0x" + holder);
  EXPECT_EQ(requests[0].contractaddress(), "0xC0ffee");
  EXPECT_EQ(requests[0].value(), "");
  EXPECT_EQ(requests[1].inputcode(), callData);  // the same call data, only origin differs
  EXPECT_EQ(requests[1].origin(), holder);
  EXPECT_EQ(requests[1].contractaddress(), "token");
}

TEST(GetTokenBalance, ShiftsTheCountByTheDecimals) {
  struct Case {
    std::string result;
    std::string dec;  // the query text, absent when empty
    std::string data;
  };
  // The result is read as signed hex in either letter case, then the decimal point moves left by
  // dec places: -5 with dec 1 gives -0.5. The last decimals accepted are 255, where a count of 1
  // needs 254 zeros after the point.
  const std::vector<Case> cases = {
      {std::string(kOnePointFive), "18", "1.5"},
      {std::string(kOnePointFive), "0", "1500000000000000000"},
      {std::string(kOnePointFive), "20", "0.015"},
      {std::string(kOnePointFive), "", "1500000000000000000"},  // absent reads as 0
      {"14D1120D7B160000", "18", "1.5"},
      {"-5", "1", "-0.5"},
      {"0", "18", "0"},
      {"1", "255", "0." + std::string(254, '0') + "1"},
      // Beyond the ERC-20 range of decimals the balance is 0.
      {"1", "256", "0"},
      {"1", "-1", "0"},
  };
  WalletServer server;
  for (const auto& c : cases) {
    server.node.on<rpc::CallSmartContract>(
        [&](const message::req_call_contract&) { return callResult(c.result); });
    LogCapture log;
    const std::string target =
        "/api/GetTokenBalance?address=a&contract=b" + (c.dec.empty() ? "" : "&dec=" + c.dec);
    EXPECT_EQ(server.get(target), okBody(jsonText(c.data))) << c.result << " " << c.dec;
    // Decimals out of range also answer 0 but log nothing, unlike a result that does not read.
    EXPECT_TRUE(linesWith(log, "GetTokenBalance err=").empty());
  }
}

TEST(GetTokenBalance, UnreadableResultAnswersZeroAndLogsFalse) {
  // The whole text must be hex digits with at most a sign: a "0x" prefix, a space at either end, a
  // sign alone and an empty text all fail.
  const std::vector<std::string> results = {"0x14d1120d7b160000", "", " 1", "1 ", "xyz", "+"};
  WalletServer server;
  for (const auto& result : results) {
    server.node.on<rpc::CallSmartContract>(
        [&](const message::req_call_contract&) { return callResult(result); });
    LogCapture log;
    EXPECT_EQ(server.get("/api/GetTokenBalance?address=a&contract=b&dec=18"), okBody("\"0\""))
        << result;
    expectOneErrorLine(log, "GetTokenBalance err=", "GetTokenBalance err= false");
  }
}

TEST(GetTokenBalance, NodeErrorOrNodeDownAnswersZeroAndLogsFalse) {
  WalletServer server;
  server.node.on<rpc::CallSmartContract>(
      [](const message::req_call_contract&) { return refused(); });
  // The refusing node comes first because the loop does not start a stopped node again. Both
  // failures log the same "false", so the line does not tell them apart.
  for (const bool down : {false, true}) {
    if (down) server.node.stop();
    LogCapture log;
    EXPECT_EQ(server.get("/api/GetTokenBalance?address=a&contract=b&dec=18"), okBody("\"0\""));
    expectOneErrorLine(log, "GetTokenBalance err=", "GetTokenBalance err= false");
  }
}

TEST(GetNonce, AnswersTheNonceAsANumber) {
  WalletServer server;
  // The largest value, 18446744073709551615, must come out digit for digit and without quotes.
  for (const std::uint64_t nonce : {std::uint64_t{0}, std::uint64_t{7}, ~std::uint64_t{0}}) {
    server.node.on<rpc::GetAddressNonceAt>([&](const message::req_nonce&) {
      message::respose_nonce reply;
      reply.set_nonce(nonce);
      return reply;
    });
    EXPECT_EQ(server.get("/api/GetNonce?address=Qel0%2B1"), okBody(std::to_string(nonce)));
  }
  const auto requests = server.node.requests<rpc::GetAddressNonceAt>();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].address(), "Qel0+1");
}

TEST(GetMaxBlock, AnswersTheHeightAsANumber) {
  WalletServer server;
  server.node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) {
    message::res_max_blockHeight reply;
    reply.set_max_height(18446744073709551615u);
    return reply;
  });
  EXPECT_EQ(server.get("/api/GetMaxBlock"), okBody("18446744073709551615"));
  // Exactly one call can be expected because the WalletServer constructor forgets the watch loop's
  // first height request and the next is an hour away.
  EXPECT_EQ(server.node.calls(), std::vector<std::string>{"GetMaxBlockHeight"});
}

TEST(NonceAndHeight, NodeErrorOrNodeDownAnswersZeroAndLogsNothing) {
  WalletServer server;
  server.node.on<rpc::GetAddressNonceAt>([](const message::req_nonce&) { return refused(); });
  server.node.on<rpc::GetMaxBlockHeight>(
      [](const message::req_max_blockHeight&) { return refused(); });
  for (const bool down : {false, true}) {
    if (down) server.node.stop();
    LogCapture log;
    EXPECT_EQ(server.get("/api/GetNonce?address=a"), okBody("0"));
    EXPECT_EQ(server.get("/api/GetMaxBlock"), okBody("0"));
    // The whole log must be empty, not just free of one label. The front() is evaluated only when
    // the check fails, so it never meets an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  }
}

TEST(Queries, IndentedOutsideTheRunModeProd) {
  // The run mode changes only the layout: the same fields in the same order, indented by two
  // spaces.
  WalletServer server("dev");
  server.node.on<rpc::GetAvailableBalance>(
      [](const message::req_getAvailableBalance&) { return balance(150000000000); });
  EXPECT_EQ(server.get("/api/GetBalance?address=a"),
            "{\n  \"errCode\": 0,\n  \"msg\": \"操作成功\",\n  \"data\": \"1.5\"\n}");
}

}  // namespace
}  // namespace qel::api::wallet
