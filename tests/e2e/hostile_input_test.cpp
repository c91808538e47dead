// Hostile requests through the real server: each gets a clean reply (an
// error page, or an envelope that is valid JSON) or a clean close, and the
// service goes on serving the next request.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/ip/tcp.hpp>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "raw_client.hpp"
#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

// The target and headers go in byte for byte, so a caller can pass broken escapes, raw high bytes
// or NULs. Each line in headers must end with its own CRLF, or it would swallow the Connection
// line after it. That closing line asks the server to hang up after its reply, which is what the
// checks on `closed` wait for.
std::string request(const std::string& target, const std::string& headers = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         "Connection: close\r\n\r\n";
}

// The reserve keeps the large repetitions to one allocation: repeat("X-A: b\r\n", 10000) builds
// 80,000 bytes.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Both markers are negative, so they cannot be mistaken for the codes 0 and 1001.
constexpr int kAnyEnvelope = -1;  // errCode 0 or 1001
// Goes with the rows whose status is not 200. The loop calls checkEnvelope only for status 200, so
// this value is not compared with a code.
constexpr int kNoEnvelope = -2;   // an error page

// The table fills these by position, so a change in the order of the fields must be made in every
// row too. `bytes` is the whole message as sent, and may hold NULs.
struct Hostile {
  std::string name;
  std::string bytes;
  int status;   // the reply's status; 0: the server closes without a reply
  int errCode;  // for status 200
};

// The tests of this suite share one running stack, so they also share its chain. Each of them has
// to leave balances, nonces and height as it found them: stillServing expects the starting
// balance, and the table test expects nonces and height of 0.
class HostileInput : public ::testing::Test {
 protected:
  // The chain library and the network are set before the stack is built. The pointer is assigned
  // before start() is checked, so that after a failed start SetUp can still read `problem` and
  // TearDownTestSuite can still delete the stack.
  static void SetUpTestSuite() {
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
    stack_ = new Stack("hostile-input");
    ASSERT_TRUE(stack_->start()) << stack_->problem;
  }
  // A fatal failure in SetUp keeps the test body from running, so no test sends its bytes to port
  // 0; the stack's own explanation is printed instead.
  void SetUp() override { ASSERT_NE(stack_->apiPort(), 0) << stack_->problem; }
  // The pointer is cleared so that a repeated run of the suite in the same process does not hold a
  // deleted stack.
  static void TearDownTestSuite() {
    delete stack_;
    stack_ = nullptr;
  }

  // The service still answers an ordinary request, from the node.
  static void stillServing(const std::string& after) {
    // The exact amount makes this two checks in one: the service answers, and the sender of the
    // native transfers still has its full balance. A transfer that slipped through would show up
    // here, under the name of the request just sent.
    const auto reply = stack_->get("GetBalance", {{"address", secp().address}}, 30s);
    EXPECT_EQ(reply.text(), "1000000") << "after " << after << ": " << reply.body;
  }

  static const DevAccount& secp() { return stack_->account("secp256k1", 0); }
  static const DevAccount& ed() { return stack_->account("ed25519", 0); }

  // Static because GoogleTest builds a new fixture object for each test, while the stack has to
  // last for the whole suite.
  static Stack* stack_;
};

Stack* HostileInput::stack_ = nullptr;

// A failing ASSERT leaves only this function, so the caller's loop still goes on to probe the
// service and to the remaining rows.
void checkEnvelope(const std::string& name, const RawOutcome& out, int errCode) {
  // The parsed elements and the string view taken below point into the parser's memory, so the
  // parser has to live as long as they do.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // simdjson also refuses text that is not valid UTF-8.
  ASSERT_EQ(parser.parse(out.body()).get(root), simdjson::SUCCESS) << name << ": " << out.body();
  // Starts at a value that no expected code has.
  std::int64_t code = -1;
  ASSERT_EQ(root["errCode"].get(code), simdjson::SUCCESS) << name;
  // Accepts either code, for a request whose outcome may go both ways; with other values the code
  // must match exactly.
  if (errCode == kAnyEnvelope)
    EXPECT_TRUE(code == 0 || code == 1001) << name << ": " << out.body();
  else
    EXPECT_EQ(code, errCode) << name << ": " << out.body();
  std::string_view msg;
  ASSERT_EQ(root["msg"].get(msg), simdjson::SUCCESS) << name;
  // The message is held against the code received, not the expected one, so a wrong code and a
  // message that contradicts its code show up as separate failures.
  EXPECT_EQ(msg, code == 0 ? "操作成功" : "操作失败") << name;
  // Only the presence of the key is required; a null value passes as well.
  EXPECT_EQ(root["data"].error(), simdjson::SUCCESS) << name;
}

// Every row takes the same path: its bytes go out on the API port, the close and the status are
// checked, then the envelope for status 200, then an ordinary request proves the service alive. A
// new case needs only a new row.
TEST_F(HostileInput, EveryRequestOfTheTableGetsACleanReplyOrACleanClose) {
  const std::string key = secp().pri, edKey = ed().pri;
  const std::string from = secp().address, to = ed().address;
  // Needs a stack with at least one token, since front() on an empty list is undefined.
  const std::string contract = stack_->tokens().front().contract;
  // Transfers with a nonce the node refuses: whatever else happens, nothing moves.
  const auto qel = [&](const std::string& amount, const std::string& nonce = "77",
                       const std::string& pri = {}, const std::string& sender = {},
                       const std::string& recipient = {}) {
    // An empty argument means the default, so a row that wants an empty parameter has to write its
    // URL by hand, as the one with 10,000 empty keys does. Values are not escaped here:
    // qel("1%001") sends amount=1%001, and the service decodes the NUL itself.
    return request("/api/SendTransactionQel?fromAddr=" + (sender.empty() ? from : sender) +
                   "&toAddr=" + (recipient.empty() ? to : recipient) +
                   "&pri=" + (pri.empty() ? key : pri) + "&amount=" + amount + "&nonce=" + nonce);
  };
  // The same scheme for tokens: empty arguments fall back to the secp256k1 account's key and
  // ethAddress, the ed25519 account as recipient and the first token's contract. `dec` has no
  // default, so each row states it.
  const auto token = [&](const std::string& amount, const std::string& dec,
                         const std::string& nonce = "77", const std::string& pri = {},
                         const std::string& sender = {}, const std::string& recipient = {},
                         const std::string& tokenContract = {}) {
    return request(
        "/api/SendTransactionToken?fromAddr=" + (sender.empty() ? secp().ethAddress : sender) +
        "&toAddr=" + (recipient.empty() ? ed().address : recipient) +
        "&pri=" + (pri.empty() ? key : pri) + "&amount=" + amount + "&contract=" +
        (tokenContract.empty() ? contract : tokenContract) + "&nonce=" + nonce + "&dec=" + dec);
  };
  // 1,048,576 characters; also sent as a body, where it exceeds the announced Content-Length of
  // 1,000,000.
  const std::string mib(1 << 20, 'A');
  // 'a' is a hex digit, so this text fails by its length rather than its alphabet. With "0x" in
  // front it also serves as an overlong address or contract.
  const std::string long10k(10000, 'a');
  // The prefix and 9,996 digits make exactly 10,000 characters.
  const std::string qelLong = "Qel0" + std::string(9996, 'f');
  const std::string digits10k(10000, '9');

  // Literals with a NUL need their length spelled out, or the string would end at the NUL:
  // "/api/GetMaxBlock?a=" is 19 characters, and the NUL and the 'b' make 21. Rows that expect 200
  // must stay within the URL bound: 7,000 times "address=&" is already 63,000 bytes, and too many
  // more would turn the reply into a 414. Some rows, such as the oversized body and the TLS hello,
  // do not ask for a close, so there the server has to hang up by itself. The same damage may get
  // an error page in the path but an envelope in a parameter.
  const std::vector<Hostile> table = {
      // Sizes beyond the bounds.
      {"1 MiB URL", request("/api/GetBalance?address=" + mib), 414, kNoEnvelope},
      {"1 MiB header", request("/api/GetMaxBlock", "X-Big: " + mib + "\r\n"), 431, kNoEnvelope},
      {"10,000 header fields", request("/api/GetMaxBlock", repeat("X-A: b\r\n", 10000)), 431,
       kNoEnvelope},
      {"request body beyond its bound",
       "GET /api/GetMaxBlock HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" + mib, 413,
       kNoEnvelope},
      {"Content-Length of 25 digits",
       "GET /api/GetMaxBlock HTTP/1.1\r\nHost: x\r\nContent-Length: "
       "9999999999999999999999999\r\n\r\n",
       400, kNoEnvelope},
      {"chunk size of 18 hex digits",
       "GET /api/GetMaxBlock HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "FFFFFFFFFFFFFFFFFF\r\nabc\r\n",
       400, kNoEnvelope},
      // Many parameters.
      {"10,000 parameters, then the one read",
       request("/api/GetNonce?" + repeat("x=1&", 10000) + "address=" + from), 200, 0},
      {"7,000 values of the parameter read",
       request("/api/GetBalance?" + repeat("address=&", 7000)), 200, 0},
      {"10,000 empty keys, then the real one",
       request("/api/SendTransactionQel?" + repeat("pri=&", 10000) + "fromAddr=" + from +
               "&toAddr=" + to + "&pri=" + key + "&amount=1&nonce=77"),
       200, 1001},
      // Broken escapes, in the path and in parameters.
      {"invalid escape in the path", request("/api/Get%ZZBalance"), 400, kNoEnvelope},
      {"lone % in the path", request("/api/GetBalance%"), 400, kNoEnvelope},
      {"lone % as a value", request("/api/GetBalance?address=%"), 200, 0},
      {"%G0 in a name", request("/api/GetBalance?addr%G0ess=" + from), 200, 0},
      {"%1 at the end of a key", qel("1", "77", key + "%1"), 200, 1001},
      {"%ZZ in the amount", qel("%ZZ"), 200, 1001},
      // Invalid UTF-8, escaped and raw.
      {"invalid UTF-8 hash", request("/api/GetTxByHash?hash=%FF%FE%FD"), 200, 1001},
      {"invalid UTF-8 address", request("/api/GetBalance?address=%C3%28%ED%A0%80"), 200, 0},
      {"invalid UTF-8 sender and recipient", qel("1", "77", {}, "Qel0%C3%28", "%ED%A0%80%FF"), 200,
       1001},
      {"invalid UTF-8 token sender", token("1", "18", "77", {}, "0x%F0%28%8C%BC"), 200, 1001},
      {"raw bytes above 0x7f in the query", request("/api/GetBalance?address=\xff\xfe\x80"), 200,
       0},
      {"raw bytes above 0x7f in the path", request("/api/\xff\xfeGetBalance"), 404, kNoEnvelope},
      // NUL bytes.
      {"%00 in an address", request("/api/GetNonce?address=%00" + from), 200, 0},
      {"%00 inside a key", qel("1", "77", key.substr(0, 10) + "%00" + key.substr(10)), 200, 1001},
      {"%00 in the amount", qel("1%001"), 200, 1001},
      {"raw NUL in the request line", request(std::string("/api/GetMaxBlock?a=\0b", 21)), 400,
       kNoEnvelope},
      {"raw NUL in a header", request("/api/GetMaxBlock", std::string("X-A: \0\r\n", 8)), 400,
       kNoEnvelope},
      // Huge integers and exponents in every amount and integer parameter.
      {"native amount 1e2147483647", qel("1e2147483647"), 200, 1001},
      {"native amount 1e-2147483648", qel("1e-2147483648"), 200, 1001},
      {"native amount with a 20-digit exponent", qel("1e99999999999999999999"), 200, 1001},
      {"native amount of 10,000 digits", qel(digits10k), 200, 1001},
      {"native amount of 10,000 fraction digits", qel("0." + digits10k), 200, 1001},
      {"native amount -1e30", qel("-1e30"), 200, 1001},
      {"native amount NaN", qel("NaN"), 200, 1001},
      {"native amount Inf", qel("Inf"), 200, 1001},
      {"native amount 0x10", qel("0x10"), 200, 1001},
      {"native nonce of 25 digits", qel("1", "9999999999999999999999999"), 200, 1001},
      {"native nonce of -25 digits", qel("1", "-9999999999999999999999999"), 200, 1001},
      {"native nonce of 10,000 digits", qel("1", digits10k), 200, 1001},
      {"token amount 1e2147483647", token("1e2147483647", "18"), 200, 1001},
      {"token amount 1e-2147483648", token("1e-2147483648", "18"), 200, 1001},
      {"token amount of 10,000 digits", token(digits10k, "18"), 200, 1001},
      {"token amount -1e30", token("-1e30", "18"), 200, 1001},
      {"token dec INT64_MAX", token("1", "9223372036854775807"), 200, 1001},
      {"token dec INT64_MIN", token("1", "-9223372036854775808"), 200, 1001},
      {"token dec of 25 digits", token("1", "9999999999999999999999999"), 200, 1001},
      {"token dec 1000 with amount 1e-1000", token("1e-1000", "1000"), 200, 1001},
      {"token nonce of 25 digits", token("1", "18", "9999999999999999999999999"), 200, 1001},
      {"token balance dec INT64_MAX",
       request("/api/GetTokenBalance?address=" + secp().ethAddress + "&contract=" + contract +
               "&dec=9223372036854775807"),
       200, 0},
      {"token balance dec INT64_MIN",
       request("/api/GetTokenBalance?address=" + secp().ethAddress + "&contract=" + contract +
               "&dec=-9223372036854775808"),
       200, 0},
      {"token balance dec of 10,000 digits",
       request("/api/GetTokenBalance?address=" + secp().ethAddress + "&contract=" + contract +
               "&dec=" + digits10k),
       200, 0},
      {"blockNum of 25 digits", request("/api/GetTxByBlock?blockNum=9999999999999999999999999"),
       200, 1001},
      {"blockNum -1", request("/api/GetTxByBlock?blockNum=-1"), 200, 1001},
      {"blockNum INT64_MIN", request("/api/GetTxByBlock?blockNum=-9223372036854775808"), 200, 1001},
      // 10,000-character keys, addresses, contracts and hashes.
      {"native key of 10,000 hex digits", qel("1", "77", long10k), 200, 1001},
      {"native key of 10,000 base58 digits", qel("1", "77", std::string(10000, 'z')), 200, 1001},
      {"ed25519 key of 10,000 characters", qel("1", "77", edKey + long10k, ed().address), 200,
       1001},
      {"token key of 10,000 hex digits", token("1", "18", "77", long10k), 200, 1001},
      {"token key of 10,000 other characters", token("1", "18", "77", std::string(10000, 'z')), 200,
       1001},
      {"native sender of 10,000 characters", qel("1", "77", {}, qelLong), 200, 1001},
      {"native recipient of 10,000 characters", qel("1", "77", {}, {}, qelLong), 200, 1001},
      {"token sender of 10,000 characters", token("1", "18", "77", {}, "0x" + long10k), 200, 1001},
      {"token recipient of 10,000 characters", token("1", "18", "77", {}, {}, "0x" + long10k), 200,
       1001},
      {"token contract of 10,000 characters", token("1", "18", "77", {}, {}, {}, "0x" + long10k),
       200, 1001},
      {"balance of a 10,000-character address", request("/api/GetBalance?address=" + qelLong), 200,
       0},
      {"nonce of a 10,000-character address", request("/api/GetNonce?address=" + qelLong), 200, 0},
      {"token balance of 10,000-character texts",
       request("/api/GetTokenBalance?address=0x" + long10k + "&contract=0x" + long10k + "&dec=18"),
       200, 0},
      {"hash of 10,000 characters", request("/api/GetTxByHash?hash=" + long10k), 200, 1001},
      // Not HTTP at all, or not this API.
      {"a TLS client hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400,
       kNoEnvelope},
      {"an unknown method", "FOO /api/GetMaxBlock HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       405, kNoEnvelope},
      {"POST to a route",
       "POST /api/GetMaxBlock HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: "
       "close\r\n\r\n",
       404, kNoEnvelope},
      {"a target that is not a path", request("*"), 400, kNoEnvelope},
      {"HTTP/0.9", "GET /api/GetMaxBlock\r\n\r\n", 400, kNoEnvelope},
  };

  for (const Hostile& entry : table) {
    // Adds the row's name to the failures below that do not print it themselves.
    SCOPED_TRACE(entry.name);
    const RawOutcome out = rawExchange(stack_->apiPort(), entry.bytes);
    // Without a connection the remaining checks say nothing, so the whole test ends here.
    ASSERT_TRUE(out.connected);
    EXPECT_TRUE(out.closed) << "still open after the bound";
    // Prints at most 200 bytes of the reply, enough for the status line without flooding the
    // output.
    EXPECT_EQ(out.status(), entry.status) << out.received.substr(0, 200);
    if (entry.status == 200) checkEnvelope(entry.name, out, entry.errCode);
    // Asked after every row rather than once at the end, so a failure names the request that broke
    // the service.
    stillServing(entry.name);
  }
  // None of it moved anything.
  EXPECT_EQ(nonce(*stack_, secp().address), 0);
  // The ed25519 account is checked too, because one row uses it as the sender.
  EXPECT_EQ(nonce(*stack_, ed().address), 0);
  // The chain is still at its starting height, so no transfer made a block.
  EXPECT_EQ(height(*stack_), 0);
}

// All requests go out in one write-up of bytes on one connection. The first 100 carry no
// Connection header, which in HTTP/1.1 keeps the connection open; the last one asks for the close
// that ends the exchange.
TEST_F(HostileInput, PipelinedRequestsAreAnsweredInOrder) {
  std::string keepAlive;
  for (int i = 0; i < 100; ++i)
    keepAlive += "GET /api/GetNonce?address=" + secp().address + " HTTP/1.1\r\nHost: x\r\n\r\n";
  const RawOutcome out = rawExchange(stack_->apiPort(), keepAlive + request("/api/GetMaxBlock"));
  EXPECT_TRUE(out.closed);
  std::size_t replies = 0;
  // Counts the status lines in everything received. The step of one after each match keeps find
  // from returning the same place again.
  for (std::size_t at = 0; (at = out.received.find("HTTP/1.1 200 OK\r\n", at)) != std::string::npos;
       ++at)
    ++replies;
  // The 100 kept-alive requests and the closing one.
  EXPECT_EQ(replies, 101u);
}

TEST_F(HostileInput, ClientsSendingAByteASecondAreCutOffWhileOthersAreServed) {
  constexpr int kSlowClients = 8;
  // The fixed parts alone are 77 bytes, so at one byte a second the request cannot be complete
  // within the 60 s passed to trickle.
  const std::string slow = request("/api/GetBalance?address=" + secp().address);
  std::vector<std::future<RawOutcome>> trickles;
  for (int i = 0; i < kSlowClients; ++i)
    trickles.push_back(std::async(std::launch::async, [&] {
      // The async policy gives each client a thread of its own at once; a deferred one would start
      // only at get(), one after another. `slow` is used by reference and is declared before the
      // futures, whose destructors wait for the threads, so it outlives them.
      return trickle(stack_->apiPort(), slow, std::chrono::seconds(1), std::chrono::seconds(60));
    }));
  // Meanwhile ordinary clients are served as usual.
  for (int i = 0; i < 20; ++i) {
    stillServing("a trickle");
    // Twenty rounds with this pause spread the ordinary requests over at least 4 s.
    std::this_thread::sleep_for(200ms);
  }
  for (auto& future : trickles) {
    // Blocks until this client has finished.
    const RawOutcome out = future.get();
    EXPECT_TRUE(out.connected);
    EXPECT_TRUE(out.closed);                 // the request time bound ends it...
    EXPECT_LT(out.sent, slow.size());        // ...long before it is complete,
    EXPECT_EQ(out.received, std::string());  // without a reply
  }
  stillServing("the trickles");
}

// Idle connections to the admin port are held to its own small bound, so
// they never take the descriptors the API needs: with the service's
// descriptor limit at 256, 300 of them leave the API answering at once.
TEST(AdminPort, IdleConnectionsLeaveTheApiItsDescriptors) {
  // Uses a stack of its own rather than the shared one, because the lowered descriptor limit stays
  // with the service process.
  chain::setUpChainLibrary();
  StackOptions options;
  options.apiPort = freePort();  // the admin port logs its start first
  // Picked beforehand because both the service's configuration and the connections below need the
  // number.
  const std::uint16_t adminPort = freePort();
  options.serviceConfig = {"EnableAdmin = true", "AdminAddr = 127.0.0.1",
                           "AdminPort = " + std::to_string(adminPort)};
  Stack stack("admin-idle", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  const rlimit low{256, 256};
  // Applied from outside, to the service's process only, so the test itself can still open its 300
  // sockets. As 300 is more than 256, an admin port that held every connection would use up all
  // the service's descriptors.
  ASSERT_EQ(::prlimit(stack.service()->pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  boost::asio::io_context io;
  // Holds the connections open until the test ends. Declared after the stack, the sockets are
  // closed before it is torn down.
  std::vector<boost::asio::ip::tcp::socket> idle;
  for (int i = 0; i < 300; ++i) {
    idle.emplace_back(io);
    boost::system::error_code ec;
    idle.back().connect({boost::asio::ip::make_address("127.0.0.1"), adminPort}, ec);
    ASSERT_FALSE(ec) << i << ": " << ec.message();  // the listen backlog takes the rest
  }
  std::this_thread::sleep_for(300ms);  // let the service accept what it will
  const auto started = std::chrono::steady_clock::now();
  // Height 0 is that of a fresh chain. The request may take 10 s, so a slow answer is still read
  // and then fails the tighter 5 s check below.
  EXPECT_EQ(stack.get("GetMaxBlock", {}, 10s).body, R"({"errCode":0,"msg":"操作成功","data":0})");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace qel::e2e
