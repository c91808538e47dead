// The service against a node that is down at start, killed while serving,
// or alive but silent (stopped with SIGSTOP): it keeps answering, loses
// nothing, and needs no restart once the node is back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "http_get.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "raw_client.hpp"
#include "stack.hpp"
#include "support/blocking_rpcs.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

namespace blocking = qel::test::blocking;

using namespace std::chrono_literals;

// The watch loop's waits, short enough to see several rounds in a test.
const std::vector<std::string> kQuickWatch = {"NodeWatchIntervalMs = 200",
                                              "NodeWatchRetryMs = 200"};

std::vector<std::string> with(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

// Until the node answers a call of its own again, at most a minute.
bool nodeAnswers(const Stack& stack) {
  node::QelClient client(node::makeChannel(stack.nodeEndpoint()),
                         node::ClientSettings{std::chrono::milliseconds(1000), std::nullopt});
  for (int i = 0; i < 60; ++i)
    if (blocking::GetMaxBlockHeight(client, message::req_max_blockHeight())) return true;
  return false;
}

class NodeFault : public ::testing::Test {
 protected:
  void SetUp() override {
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
  }

  // Node and service, with these lines in the service's configuration.
  void start(std::vector<std::string> serviceConfig) {
    StackOptions options;
    options.serviceConfig = std::move(serviceConfig);
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), std::move(options));
    ASSERT_TRUE(stack_->start()) << stack_->problem;
  }

  // What the service has written (standard output and error) holding `needle`.
  std::size_t serviceLines(const std::string& needle) const {
    std::istringstream output(stack_->service()->output());
    std::size_t count = 0;
    for (std::string line; std::getline(output, line);)
      count += line.find(needle) != std::string::npos;
    return count;
  }

  std::string logFile() const {
    std::ifstream in(stack_->directory() / "listener.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Asks the height until the node's answer shows, at most a minute.
  bool waitForHeight(std::int64_t expected) {
    for (int i = 0; i < 600; ++i) {
      if (height(*stack_) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::unique_ptr<Stack> stack_;
};

TEST_F(NodeFault, DownAtStartTheServiceWaitsWithItsPortClosedAndComesUpWithTheNode) {
  StackOptions options;
  options.nodePort = freePort();
  options.apiPort = freePort();
  stack_ = std::make_unique<Stack>("down-at-start", options);
  ASSERT_TRUE(stack_->startService(/*waitUntilServing=*/false)) << stack_->problem;

  // A while later (the waiting line comes after a second) it still waits:
  // no port, no exit, nothing but "a3" and that it waits for the node.
  EXPECT_FALSE(stack_->service()->waitForLine("waiting for the node at", 30s).empty());
  EXPECT_FALSE(rawExchange(options.apiPort, "", 100ms).connected);
  const std::string output = stack_->service()->output();
  EXPECT_TRUE(output.starts_with("a3\n")) << output;
  EXPECT_TRUE(output.ends_with(
      "]  waiting for the node at \"127.0.0.1:" + std::to_string(options.nodePort) + "\"\n"))
      << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
  EXPECT_GT(stack_->service()->pid(), 0);

  ASSERT_TRUE(stack_->startNode()) << stack_->problem;
  ASSERT_TRUE(stack_->waitUntilServing(60s)) << stack_->problem;
  EXPECT_EQ(stack_->apiPort(), options.apiPort);
  const DevAccount& from = stack_->account("secp256k1", 0);
  EXPECT_EQ(balance(*stack_, from.address), "1000000");
  const auto sent = sendQel(*stack_, from, stack_->account("ed25519", 0).address, "1", 0);
  EXPECT_EQ(sent.errCode(), 0) << sent.body;
  EXPECT_EQ(height(*stack_), 1);
}

TEST_F(NodeFault, KilledWhileServingQueriesAnswerZeroTransfersFailAndTheNodeComesBack) {
  start(kQuickWatch);
  const DevAccount& secp = stack_->account("secp256k1", 0);
  const DevAccount& ed = stack_->account("ed25519", 0);
  const auto first = sendQel(*stack_, secp, ed.address, "1", 0);
  ASSERT_EQ(first.errCode(), 0) << first.body;
  const pid_t servicePid = stack_->service()->pid();

  stack_->node()->signal(SIGKILL);
  stack_->node()->wait();
  // The queries answer their zero values with the success envelope.
  const std::string zeroText = R"({"errCode":0,"msg":"操作成功","data":"0"})";
  const std::string zeroNumber = R"({"errCode":0,"msg":"操作成功","data":0})";
  EXPECT_EQ(stack_->get("GetBalance", {{"address", secp.address}}).body, zeroText);
  EXPECT_EQ(stack_
                ->get("GetTokenBalance", {{"address", secp.ethAddress},
                                          {"contract", stack_->tokens().front().contract},
                                          {"dec", "18"}})
                .body,
            zeroText);
  EXPECT_EQ(stack_->get("GetNonce", {{"address", secp.address}}).body, zeroNumber);
  EXPECT_EQ(stack_->get("GetMaxBlock", {}).body, zeroNumber);
  const std::string failedLookup = R"({"errCode":1001,"msg":"操作失败","data":{}})";
  EXPECT_EQ(stack_->get("GetTxByHash", {{"hash", first.text()}}).body, failedLookup);
  EXPECT_EQ(stack_->get("GetTxByBlock", {{"blockNum", "1"}}).body, failedLookup);
  // The transfers are signed, then fail at the call with its error text.
  for (const ApiReply& reply :
       {sendQel(*stack_, secp, ed.address, "1", 1),
        sendToken(*stack_, secp, stack_->account("secp256k1", 1).ethAddress, "1", 1)}) {
    EXPECT_EQ(reply.errCode(), 1001) << reply.body;
    EXPECT_EQ(reply.text().rfind("rpc error: code = Unavailable desc = ", 0), 0u) << reply.body;
  }
  // The watch loop reports the lost node, round after round.
  EXPECT_FALSE(stack_->service()->waitForLine("节点已断开 rpc error: code = Unavailable").empty());
  for (int i = 0; i < 600 && serviceLines("节点已断开 rpc error: code = Unavailable") < 3; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_GE(serviceLines("节点已断开 rpc error: code = Unavailable"), 3u);
  EXPECT_NE(logFile().find("GetUseBalance err= rpc error: code = Unavailable"), std::string::npos);

  // The node comes back on its port with its chain; the same service process
  // reconnects by itself.
  ASSERT_TRUE(stack_->startNode()) << stack_->problem;
  ASSERT_TRUE(waitForHeight(1));
  const auto second = sendQel(*stack_, secp, ed.address, "1", 1);
  EXPECT_EQ(second.errCode(), 0) << second.body;
  const auto token = sendToken(*stack_, secp, stack_->account("secp256k1", 1).ethAddress, "1", 2);
  EXPECT_EQ(token.errCode(), 0) << token.body;
  EXPECT_EQ(nonce(*stack_, secp.address), 3);
  EXPECT_EQ(balance(*stack_, ed.address), "1000002");
  EXPECT_EQ(stack_->service()->pid(), servicePid);
  EXPECT_EQ(serviceLines("Handler crashed"), 0u);
}

TEST_F(NodeFault, ASilentNodeIsCutOffByTheCallDeadline) {
  start(with(kQuickWatch, "NodeCallTimeoutMs = 300"));
  const DevAccount& secp = stack_->account("secp256k1", 0);
  const DevAccount& ed = stack_->account("ed25519", 0);
  ASSERT_TRUE(stack_->node()->pause());  // connected, but nothing answers

  EXPECT_EQ(stack_->get("GetMaxBlock", {}, 30s).body, R"({"errCode":0,"msg":"操作成功","data":0})");
  EXPECT_EQ(stack_->get("GetBalance", {{"address", secp.address}}, 30s).text(), "0");
  const auto sent = sendQel(*stack_, secp, ed.address, "1", 0);
  EXPECT_EQ(sent.errCode(), 1001) << sent.body;
  EXPECT_EQ(sent.text(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
  EXPECT_FALSE(
      stack_->service()->waitForLine("节点已断开 rpc error: code = DeadlineExceeded").empty());

  stack_->node()->signal(SIGCONT);
  // A transfer cut off by the deadline may still have reached the node; the
  // nonce tells, and the next transfer goes on from it.
  ASSERT_TRUE(nodeAnswers(*stack_));
  const std::int64_t next = nonce(*stack_, secp.address);
  EXPECT_TRUE(next == 0 || next == 1) << next;
  const auto after = sendQel(*stack_, secp, ed.address, "1", next);
  EXPECT_EQ(after.errCode(), 0) << after.body;
  EXPECT_EQ(nonce(*stack_, secp.address), next + 1);
}

// By default the reads end at their deadline with their zero values and the
// watch loop sees the node as down, while a transfer waits for the node's
// answer: cut off, its outcome would be unknown.
TEST_F(NodeFault, ASilentNodeEndsReadsAtTheirDeadlineWhileATransferWaitsForIt) {
  StackOptions options;
  options.apiPort = freePort();  // the admin port logs its start first
  options.serviceConfig = {"NodeWatchIntervalMs = 200",
                           "NodeWatchRetryMs = 200",
                           "NodeQueryTimeoutMs = 400",
                           "NodeWatchTimeoutMs = 300",
                           "EnableAdmin = true",
                           "AdminAddr = 127.0.0.1",
                           "AdminPort = 0"};
  stack_ = std::make_unique<Stack>("silent-reads", options);
  ASSERT_TRUE(stack_->start()) << stack_->problem;
  const std::string adminLine = stack_->service()->waitForLine("admin port ");
  ASSERT_FALSE(adminLine.empty());
  const auto adminPort =
      static_cast<std::uint16_t>(std::stoul(adminLine.substr(adminLine.find("admin port ") + 11)));
  const auto nodeUp = [&] {
    const std::string text = httpGet("127.0.0.1", adminPort, "/metrics", 10s).body;
    const std::string series = "\nqel_node_up{node=\"" + stack_->nodeEndpoint() + "\"} ";
    const auto at = text.find(series);
    return at == std::string::npos ? std::string("absent") : text.substr(at + series.size(), 1);
  };
  for (int i = 0; i < 100 && nodeUp() != "1"; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(nodeUp(), "1");
  const DevAccount& secp = stack_->account("secp256k1", 0);
  const DevAccount& ed = stack_->account("ed25519", 0);
  ASSERT_TRUE(stack_->node()->pause());

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stack_->get("GetNonce", {{"address", secp.address}}, 30s).body,
            R"({"errCode":0,"msg":"操作成功","data":0})");
  EXPECT_EQ(stack_->get("GetTxByBlock", {{"blockNum", "0"}}, 30s).body,
            R"({"errCode":1001,"msg":"操作失败","data":{}})");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_FALSE(
      stack_->service()->waitForLine("节点已断开 rpc error: code = DeadlineExceeded").empty());
  for (int i = 0; i < 100 && nodeUp() != "0"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(nodeUp(), "0");

  auto transfer =
      std::async(std::launch::async, [&] { return sendQel(*stack_, secp, ed.address, "1", 0); });
  // Well past the reads' deadline, the transfer still waits.
  EXPECT_EQ(transfer.wait_for(1500ms), std::future_status::timeout);
  stack_->node()->signal(SIGCONT);
  const ApiReply sent = transfer.get();
  EXPECT_EQ(sent.errCode(), 0) << sent.body;
  EXPECT_EQ(nonce(*stack_, secp.address), 1);
}

// The process's open sockets: the listener, the node connection, clients.
std::size_t openSockets(pid_t pid) {
  const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  std::error_code ec;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(fds, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    count += std::filesystem::read_symlink(it->path(), ec).string().rfind("socket:", 0) == 0;
  return count;
}

TEST_F(NodeFault, WithoutADeadlineASilentNodeHoldsAtMostTheConnectionBound) {
  constexpr std::size_t kBound = 4;
  constexpr std::size_t kClients = 24;
  start(with(with(kQuickWatch, "HTTPMaxConnections = " + std::to_string(kBound)),
             "NodeQueryTimeoutMs = 0"));
  const pid_t service = stack_->service()->pid();
  const std::size_t before = openSockets(service);  // no client has connected yet
  ASSERT_TRUE(stack_->node()->pause());

  std::vector<std::future<ApiReply>> waiting;
  for (std::size_t i = 0; i < kClients; ++i)
    waiting.push_back(
        std::async(std::launch::async, [&] { return stack_->get("GetMaxBlock", {}, 120s); }));
  // The service takes kBound of them; the others wait in the listen backlog.
  for (int i = 0; i < 300 && openSockets(service) < before + kBound; ++i)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(500ms);
  const std::size_t held = openSockets(service) - before;
  EXPECT_GE(held, kBound);
  EXPECT_LT(held, kBound + 2);  // not one per client
  for (auto& reply : waiting)   // all wait: none is refused
    if (reply.wait_for(0s) != std::future_status::timeout) {
      const ApiReply early = reply.get();
      ADD_FAILURE() << "answered while the node is stopped: " << early.status << " " << early.body;
      reply = std::async(std::launch::deferred, [early] { return early; });
    }

  // Once the node answers again every request is served, none lost.
  stack_->node()->signal(SIGCONT);
  for (auto& reply : waiting)
    EXPECT_EQ(reply.get().body, R"({"errCode":0,"msg":"操作成功","data":0})");
  EXPECT_EQ(height(*stack_), 0);
}

// Clients that give up on a silent node (and reset their connections) take
// their requests with them: the node calls are cancelled, the connections
// and descriptors freed, and the service, held at its connection bound
// meanwhile, serves again at once.
TEST_F(NodeFault, AbandonedRequestsAtASilentNodeFreeTheirConnections) {
  constexpr std::size_t kBound = 8;
  constexpr std::size_t kClients = 24;
  start(with(with(kQuickWatch, "HTTPMaxConnections = " + std::to_string(kBound)),
             "NodeQueryTimeoutMs = 0"));  // nothing but the cancellation ends them
  const pid_t service = stack_->service()->pid();
  const std::size_t before = openSockets(service);
  ASSERT_TRUE(stack_->node()->pause());

  std::vector<std::future<RawOutcome>> abandoned;
  for (std::size_t i = 0; i < kClients; ++i)
    abandoned.push_back(std::async(std::launch::async, [&] {
      // Sends, waits a moment for a reply that cannot come, resets.
      return abandon(stack_->apiPort(), "GET /api/GetMaxBlock HTTP/1.1\r\nHost: t\r\n\r\n", 300ms);
    }));
  for (auto& outcome : abandoned) EXPECT_EQ(outcome.get().status(), 0);
  std::size_t now = openSockets(service);
  for (int i = 0; i < 500 && now > before; ++i) {
    std::this_thread::sleep_for(20ms);
    now = openSockets(service);
  }
  EXPECT_EQ(now, before);  // back to the listener and the node connection

  // Still at the silent node, a new request is taken and waits; once the node
  // answers it is served, and so is the next.
  auto waiting =
      std::async(std::launch::async, [&] { return stack_->get("GetMaxBlock", {}, 60s); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  stack_->node()->signal(SIGCONT);
  EXPECT_EQ(waiting.get().body, R"({"errCode":0,"msg":"操作成功","data":0})");
  EXPECT_EQ(stack_->get("GetMaxBlock", {}, 30s).body, R"({"errCode":0,"msg":"操作成功","data":0})");
}

}  // namespace
}  // namespace qel::e2e
