// The HTTP/2 node client against a server of a third gRPC implementation,
// grpc-js (tools/grpcjs/server.js): every rpc the service calls, failures
// (trailers-only, percent-encoded messages), large replies, deadlines,
// cancellation, GOAWAY and a restart under load. Where the gRPC client
// makes the same call, both must read the same. Skipped when node or the
// npm packages (scripts/install-deps.sh) are not there.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/blocking_rpcs.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "h2_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using qel::Result;
using qel::node::QelClient;

// The grpc-js server as a child process, on the port it prints.
class GrpcJsNode {
 public:
  // Why the server cannot run here; empty when it can.
  static std::string missing() {
    // The shell's exit status is the answer; its output is thrown away.
    if (std::system("command -v node >/dev/null 2>&1") != 0) return "node is not installed";
    if (!std::filesystem::exists(std::filesystem::path(QEL_GRPCJS_DIR) / "node_modules/@grpc"))
      return "the npm packages of tools/grpcjs are not installed (scripts/install-deps.sh)";
    return {};
  }

  // With port 0 the number is learned from the line the server prints. The work sits in start()
  // because ASSERT macros return from the function and cannot be used in a constructor.
  explicit GrpcJsNode(int port = 0) { start(port); }
  ~GrpcJsNode() { stop(); }

  // Returns once the child has printed its port, so a caller can connect straight away. An earlier
  // child must have been ended with stop() or waitForEnd() first, because pid_ is overwritten
  // here.
  void start(int port) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const std::string script = std::string(QEL_GRPCJS_DIR) + "/server.js";
      const std::string portText = std::to_string(port);
      ::execlp("node", "node", script.c_str(), QEL_PROTO_FILE, portText.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its write end by now; with that still open, fgets would never see end
    // of file if the child died silently. When node cannot be run, the child exits with 127, the
    // read fails and the empty text trips the assertion below.
    FILE* lines = ::fdopen(out[0], "r");
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, lines) != nullptr;
    // Closing the stream closes out[0] with it.
    std::fclose(lines);
    const std::string text = read ? line : "";
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(text.starts_with(prefix)) << "grpc-js server said: " << text;
    // fgets keeps the newline, and stoi stops at it: "50051" and a newline give 50051.
    port_ = std::stoi(text.substr(prefix.size()));
  }

  void stop() {
    // Needed for more than a repeated stop: kill with pid 0 would signal this whole process group,
    // and with -1 nearly all processes it may signal. The waitpid below reaps the child, so the
    // server is gone on return.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Waits for a server that ends on its own (after GOAWAY).
  void waitForEnd() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    // Cleared so that a later stop() or the destructor does not signal a pid that has been reaped
    // and may belong to another process.
    pid_ = 0;
  }

  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  pid_t pid_ = 0;
  // Kept after a stop, so a test can start the next server on the same port.
  int port_ = 0;
};

// Folds success and failure into one string, so a single comparison covers the reply bytes as well
// as the error text.
template <class Reply>
std::string outcome(const Result<Reply>& result) {
  return result.ok() ? "ok " + result->SerializeAsString() : result.error().text();
}

message::req_tx_by_hash byHash(const std::string& hash) {
  message::req_tx_by_hash request;
  request.set_hash(hash);
  return request;
}

class GrpcJsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the null pointers below are never used
    // in it.
    if (const std::string why = GrpcJsNode::missing(); !why.empty()) GTEST_SKIP() << why;
    node_ = std::make_unique<GrpcJsNode>();
    h2_ = std::make_unique<QelClient>(qel::test::h2Transport(node_->target()));
    grpc_ = std::make_unique<QelClient>(
        qel::node::makeChannel(node_->target(), qel::test::quickReconnect()));
  }

  // Declared before the clients, so it is destroyed after them and the server outlives both.
  std::unique_ptr<GrpcJsNode> node_;
  std::unique_ptr<QelClient> h2_;
  std::unique_ptr<QelClient> grpc_;
};

TEST_F(GrpcJsInterop, TheWalletsRpcsReadTheSameThroughBothClients) {
  message::req_nonce nonce;
  nonce.set_address("18446744073709551615");
  message::req_getAvailableBalance balance;
  balance.set_address("Qel0abc");
  message::req_call_contract call;
  call.set_inputcode("0x70a08231");
  message::req_transaction transfer;
  transfer.set_from("Qel0aa");
  message::req_eth_sign_transaction token;
  token.set_ethdata("0xf86b");
  message::req_block_by_number block;
  block.set_height(100);
  // Runs the same call through each client in turn and returns the HTTP/2 outcome. Equal errors
  // count as agreement too, which is why two of the calls below also check for "ok ".
  const auto both = [&](auto make) {
    const std::string viaH2 = outcome(make(*h2_));
    EXPECT_EQ(viaH2, outcome(make(*grpc_)));
    return viaH2;
  };
  EXPECT_TRUE(both([](const QelClient& c) {
                return qel::test::blocking::GetMaxBlockHeight(c, {});
              }).starts_with("ok "));
  both([&](const QelClient& c) { return qel::test::blocking::GetAddressNonceAt(c, nonce); });
  both([&](const QelClient& c) { return qel::test::blocking::GetAvailableBalance(c, balance); });
  both([&](const QelClient& c) { return qel::test::blocking::CallSmartContract(c, call); });
  both([&](const QelClient& c) { return qel::test::blocking::SendTransaction(c, transfer); });
  both([&](const QelClient& c) {
    return qel::test::blocking::SendEthSignedRawTransaction(c, token);
  });
  both([&](const QelClient& c) { return qel::test::blocking::GetBlockByNum(c, block); });
  EXPECT_TRUE(both([](const QelClient& c) {
                return qel::test::blocking::GetTxByHash(c, byHash("0xab"));
              }).starts_with("ok "));
  auto nonceH2 = qel::test::blocking::GetAddressNonceAt(*h2_, nonce);
  ASSERT_TRUE(nonceH2.ok()) << nonceH2.error().text();
  // This is 2^64 - 1, which fits neither a signed 64-bit integer nor, exactly, a JavaScript
  // number, so a narrowing on the way would show.
  EXPECT_EQ(nonceH2->nonce(), 18446744073709551615u);
}

TEST_F(GrpcJsInterop, FailuresReadTheSameThroughBothClients) {
  std::vector<std::string> hashes;
  // 1 to 16 are the gRPC codes other than OK. The double space in the message has to survive as
  // well.
  for (int code = 1; code <= 16; ++code)
    hashes.push_back("fail:" + std::to_string(code) + ":failed  here");
  // Characters outside ASCII and the percent sign have to be percent-encoded to travel in
  // grpc-message; the next entry has an empty message.
  hashes.push_back("fail:14:节点已断开 100% \"quoted\"\ttab");
  hashes.push_back("fail:9:");
  for (const std::string& hash : hashes) {
    auto viaH2 = qel::test::blocking::GetTxByHash(*h2_, byHash(hash));
    auto viaGrpc = qel::test::blocking::GetTxByHash(*grpc_, byHash(hash));
    ASSERT_FALSE(viaH2.ok()) << hash;
    EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text()) << hash;
  }
  auto viaH2 = qel::test::blocking::GetLogs(*h2_, {});
  auto viaGrpc = qel::test::blocking::GetLogs(*grpc_, {});
  ASSERT_FALSE(viaH2.ok());
  EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text());
}

TEST_F(GrpcJsInterop, LargeRepliesDeadlinesAndCancellation) {
  message::req_block_by_number large;
  // The height sets the size of the reply: 12 MiB, or 12582912 bytes of 0x82. That is far beyond
  // HTTP/2's initial window of 65535 bytes, so the client has to keep granting more while it
  // reads.
  large.set_height(12 * 1024 * 1024);
  auto block = qel::test::blocking::GetBlockByNum(*h2_, large);
  ASSERT_TRUE(block.ok()) << block.error().text();
  EXPECT_EQ(block->data(), std::string(12 * 1024 * 1024, '\x82'));

  qel::node::ClientSettings quick;
  // 50 ms against a call named slow:400, on clients of their own because the settings are given at
  // construction.
  quick.callDeadline = 50ms;
  QelClient h2Quick(qel::test::h2Transport(node_->target()), quick);
  QelClient grpcQuick(qel::node::makeChannel(node_->target()), quick);
  auto lateH2 = qel::test::blocking::GetTxByHash(h2Quick, byHash("slow:400"));
  auto lateGrpc = qel::test::blocking::GetTxByHash(grpcQuick, byHash("slow:400"));
  ASSERT_FALSE(lateH2.ok());
  ASSERT_FALSE(lateGrpc.ok());
  // grpc-js keeps the grpc-timeout too: whichever end's timer fires first
  // names the end, the client's own text or the server's, for either client.
  const std::set<std::string> deadlineTexts = {
      "rpc error: code = DeadlineExceeded desc = Deadline Exceeded",
      "rpc error: code = DeadlineExceeded desc = Deadline exceeded"};
  EXPECT_TRUE(deadlineTexts.contains(lateH2.error().text())) << lateH2.error().text();
  EXPECT_TRUE(deadlineTexts.contains(lateGrpc.error().text())) << lateGrpc.error().text();

  std::vector<std::string> texts;
  // The gRPC client goes first, so texts[0] is the reference and texts[1] is what the HTTP/2
  // client said.
  for (const QelClient* client : {grpc_.get(), h2_.get()}) {
    std::stop_source gone;
    const QelClient bound = client->cancelledBy(gone.get_token());
    auto held = std::async(std::launch::async,
                           [&] { return qel::test::blocking::GetTxByHash(bound, byHash("hang")); });
    // Gives the call time to get under way, so that the stop meets a call in progress.
    std::this_thread::sleep_for(100ms);
    gone.request_stop();
    ASSERT_EQ(held.wait_for(5s), std::future_status::ready);
    auto ended = held.get();
    ASSERT_FALSE(ended.ok());
    texts.push_back(ended.error().text());
  }
  EXPECT_EQ(texts[1], texts[0]);
}

// The server answers, sends GOAWAY and goes; calls fail until one listens
// on the port again, and then go through without a new client.
TEST_F(GrpcJsInterop, GoawayAndARestartUnderLoadGiveNoWrongAnswer) {
  auto last = qel::test::blocking::GetTxByHash(*h2_, byHash("goaway"));
  ASSERT_TRUE(last.ok()) << last.error().text();
  EXPECT_EQ(last->data(), "goaway");
  // Once the child has been reaped nothing listens on the port, so the next call has to fail.
  node_->waitForEnd();
  auto down = qel::test::blocking::GetMaxBlockHeight(*h2_, {});
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(down.error().text().starts_with("rpc error: code = Unavailable desc = "))
      << down.error().text();
  const int port = node_->port();
  // The same port again, because h2_ keeps the address it was built with.
  node_->start(port);

  // Declared before the load that uses it, so it is destroyed after it.
  qel::test::LoopThread loop;
  qel::test::NonceLoad load(loop, *h2_, 8);
  load.waitForAnswers(0, 200, 3s);
  node_->stop();
  // The gap leaves time for calls to meet a missing server; failed > 0 below proves that they did.
  std::this_thread::sleep_for(200ms);
  node_->start(port);
  // Taken after the restart, so the next 200 answers must come on top of those counted up to here.
  const int before = load.answered;
  load.waitForAnswers(before, 200, 5s);
  load.stop();
  EXPECT_EQ(load.wrong, 0);
  EXPECT_GT(load.failed, 0);
  EXPECT_GE(load.answered, before + 200);
}

}  // namespace
