// The service on two nodes, as an operator runs it: hostHttp_mit_qel lists
// both; the first node stopped under pick_first, started down, balanced
// under round_robin, coming back; and node targets that name no endpoint.
// The nodes are in-process fake nodes that answer their own height (1 and
// 2), so that every reply says which node served it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "http_get.hpp"
#include "stack.hpp"
#include "support/fake_node.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;
using qel::test::FakeNode;

constexpr auto kBound = 30s;

class ServiceOnTwoNodes : public ::testing::Test {
 protected:
  ServiceOnTwoNodes() {
    answerHeight(first, 1);
    answerHeight(second, 2);
  }

  // The service on "first, second" with these lines in its configuration.
  void start(std::vector<std::string> config) {
    StackOptions options;
    options.nodeTarget = first.target() + ", " + second.target();
    config.push_back("NodeWatchIntervalMs = 200");
    config.push_back("NodeWatchRetryMs = 200");
    config.push_back("EnableAdmin = true");
    config.push_back("AdminAddr = 127.0.0.1");
    adminPort_ = freePort();
    config.push_back("AdminPort = " + std::to_string(adminPort_));
    options.serviceConfig = std::move(config);
    options.apiPort = freePort();
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), std::move(options));
    ASSERT_TRUE(stack_->startService()) << stack_->problem;
  }

  // Asks the height until the service answers `wanted`, within the bound.
  bool answersSoon(std::int64_t wanted) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      if (height(*stack_) == wanted) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Until "/metrics" holds `needle`, within the bound.
  bool metricsSoon(const std::string& needle) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      if (httpGet("127.0.0.1", adminPort_, "/metrics").body.find(needle) != std::string::npos)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::string upSeries(const FakeNode& node, int up) const {
    return "qel_node_up{node=\"" + node.target() + "\"} " + std::to_string(up) + "\n";
  }

  FakeNode first;
  FakeNode second;
  std::unique_ptr<Stack> stack_;
  std::uint16_t adminPort_ = 0;
};

// The first node stopped while clients query: once the second answers, it
// answers every query that follows; no zero height after the switch.
TEST_F(ServiceOnTwoNodes, PickFirstFailsOverToTheNextNodeUnderLoad) {
  start({});
  for (int i = 0; i < 10; ++i) ASSERT_EQ(height(*stack_), 1) << "query " << i;

  // Load from four clients across the switch.
  std::atomic<bool> switched{false};
  std::atomic<bool> done{false};
  std::atomic<int> zerosAfterSwitch{0};
  std::vector<std::jthread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      while (!done) {
        const bool after = switched;
        const std::int64_t h = height(*stack_);
        if (after && h != 2) ++zerosAfterSwitch;
      }
    });
  }
  first.stop();
  ASSERT_TRUE(answersSoon(2));
  switched = true;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(height(*stack_), 2) << "query " << i;
  done = true;
  clients.clear();
  EXPECT_EQ(zerosAfterSwitch, 0);
  EXPECT_TRUE(metricsSoon(upSeries(first, 0)));
  EXPECT_TRUE(metricsSoon(upSeries(second, 1)));
}

TEST_F(ServiceOnTwoNodes, StartsWithTheFirstListedNodeDown) {
  first.stop();
  start({});
  for (int i = 0; i < 10; ++i) ASSERT_EQ(height(*stack_), 2) << "query " << i;
  EXPECT_TRUE(metricsSoon(upSeries(first, 0)));
  EXPECT_TRUE(metricsSoon(upSeries(second, 1)));
}

// round_robin reaches both nodes; a stopped node's share goes to the other
// without a failed query, and the node serves again once it is back.
TEST_F(ServiceOnTwoNodes, RoundRobinReachesEveryNodeAndANodeComesBack) {
  start({"NodeBalancing = round_robin", "NodeChannels = 2"});
  ASSERT_TRUE(answersSoon(1));
  ASSERT_TRUE(answersSoon(2));
  EXPECT_TRUE(metricsSoon(upSeries(first, 1)));
  EXPECT_TRUE(metricsSoon(upSeries(second, 1)));

  first.stop();
  // The first node's connections close; the next queries that answer all come from the second.
  ASSERT_TRUE(metricsSoon(upSeries(first, 0)));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(height(*stack_), 2) << "query " << i;

  ASSERT_TRUE(first.start());
  EXPECT_TRUE(answersSoon(1));
  EXPECT_TRUE(metricsSoon(upSeries(first, 1)));
}

// How a fake node treats the calls of the choice tests: it answers, it
// hangs (no answer until told otherwise), it answers late (after every
// deadline of the tests), or it fails every call with UNAVAILABLE at once.
enum class Behaviour { Answers, Hangs, AnswersLate, Fails };

struct BehavingNode {
  explicit BehavingNode(FakeNode& node, std::uint64_t id) : fake(node) {
    behave<node::rpc::GetMaxBlockHeight>([id](auto& reply) { reply.set_max_height(id); });
    behave<node::rpc::GetAddressNonceAt>([id](auto& reply) { reply.set_nonce(id); });
    behave<node::rpc::SendTransaction>(
        [id](auto& reply) { reply.set_hash("node" + std::to_string(id)); });
  }

  // The rpc answers as `fill` writes its reply, unless the node misbehaves.
  template <class Rpc, class Fill>
  void behave(Fill fill) {
    fake.on<Rpc>([this, fill](const auto&) -> FakeNode::Reply<Rpc> {
      if (auto failure = misbehave()) return *failure;
      typename Rpc::Response reply;
      fill(reply);
      return reply;
    });
  }

  // A hung call ends once the node behaves otherwise (or after a minute);
  // a failing one at once.
  std::optional<grpc::Status> misbehave() const {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (behaviour == Behaviour::Hangs && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    if (behaviour == Behaviour::AnswersLate) std::this_thread::sleep_for(800ms);
    if (behaviour == Behaviour::Fails)
      return grpc::Status(grpc::StatusCode::UNAVAILABLE, "the node is failing");
    return std::nullopt;
  }

  std::size_t nonceCalls() const { return fake.requests<node::rpc::GetAddressNonceAt>().size(); }
  std::size_t transfers() const { return fake.requests<node::rpc::SendTransaction>().size(); }

  FakeNode& fake;
  std::atomic<Behaviour> behaviour{Behaviour::Answers};
};

// A sender the service can sign for, and a recipient.
const std::string kSender = "Qel02c7536e3605d9c16a7a3d7b1898e529396a65c23";
const std::string kRecipient = "Qel07e5f4552091a69125d5dfcb7b8c2659029395bdf";

// The service choosing between the two nodes under one policy, on one node
// transport: a node that hangs or fails loses its calls within seconds and
// gets them back once it answers. The nodes answer GetNonce with their
// number (1 or 2).
class NodeChoiceOnTwoNodes
    : public ServiceOnTwoNodes,
      public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
 protected:
  ~NodeChoiceOnTwoNodes() override {
    // Hung calls end before the service and the nodes go.
    nodeOne.behaviour = Behaviour::Answers;
    nodeTwo.behaviour = Behaviour::Answers;
    stack_.reset();
  }

  void startChoosing() {
    start({"NodeBalancing = " + policy(), "NodeTransport = " + std::get<1>(GetParam()),
           "NodeChannels = 2", "NodeQueryTimeoutMs = 500", "NodeWatchTimeoutMs = 300",
           "NodeDownMs = 3000"});
  }

  const std::string& policy() const { return std::get<0>(GetParam()); }

  std::int64_t askNonce() { return nonce(*stack_, kSender); }

  // Until `count` nonce queries in a row come from node `wanted`, within
  // the bound.
  bool servedOnlyBy(std::int64_t wanted, int count = 10) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    int inRow = 0;
    while (std::chrono::steady_clock::now() < end) {
      inRow = askNonce() == wanted ? inRow + 1 : 0;
      if (inRow == count) return true;
    }
    return false;
  }

  ApiReply transfer() {
    return stack_->get("SendTransactionQel", {{"fromAddr", kSender},
                                              {"toAddr", kRecipient},
                                              {"pri", std::string(kKey)},
                                              {"amount", "1"},
                                              {"nonce", "0"}});
  }

  HttpReply readyz() { return httpGet("127.0.0.1", adminPort_, "/readyz"); }

  std::size_t logCount(const std::string& needle) const {
    const std::string log = stack_->logFile();
    std::size_t count = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
      ++count;
    return count;
  }

  static constexpr std::string_view kKey =
      "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";

  BehavingNode nodeOne{first, 1};
  BehavingNode nodeTwo{second, 2};
};

// A node that hangs, then one that answers late, then one that fails: each
// loses its traffic to the other within seconds, gets no new query while marked down, shows as down
// in /metrics and /readyz, is logged once when marked and once when back,
// and serves again once it answers.
TEST_P(NodeChoiceOnTwoNodes, AHungOrFailingNodeLosesItsTrafficAndGetsItBack) {
  startChoosing();
  const bool roundRobin = policy() == "round_robin";
  for (const Behaviour misbehaviour :
       {Behaviour::Hangs, Behaviour::AnswersLate, Behaviour::Fails}) {
    SCOPED_TRACE(static_cast<int>(misbehaviour));
    ASSERT_TRUE(servedOnlyBy(1, 1));
    nodeOne.behaviour = misbehaviour;
    ASSERT_TRUE(servedOnlyBy(2));
    ASSERT_TRUE(metricsSoon(upSeries(first, 0)));
    EXPECT_TRUE(metricsSoon(upSeries(second, 1)));
    const HttpReply ready = readyz();
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, R"({"status":"ready","serving":[")" + second.target() + R"("]})");

    // Marked down: no query reaches it, all are answered by the other.
    const std::size_t before = nodeOne.nonceCalls();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(askNonce(), 2) << "query " << i;
    EXPECT_EQ(nodeOne.nonceCalls(), before);

    nodeOne.behaviour = Behaviour::Answers;
    EXPECT_TRUE(metricsSoon(upSeries(first, 1)));
    if (roundRobin) {
      EXPECT_TRUE(servedOnlyBy(1, 1));
      EXPECT_TRUE(servedOnlyBy(2, 1));
    } else {
      // pick_first stays on the node that took over while it serves.
      for (int i = 0; i < 10; ++i) ASSERT_EQ(askNonce(), 2) << "query " << i;
      nodeTwo.behaviour = Behaviour::Fails;
      EXPECT_TRUE(servedOnlyBy(1));
      nodeTwo.behaviour = Behaviour::Answers;
      EXPECT_TRUE(metricsSoon(upSeries(second, 1)));
    }
  }
  EXPECT_EQ(logCount("[W] [node_changes.cpp"), logCount(" marked down for 3000 ms: "));
  EXPECT_EQ(logCount("node " + first.target() + " marked down for 3000 ms: DEADLINE_EXCEEDED"), 2u);
  EXPECT_EQ(logCount("node " + first.target() + " marked down for 3000 ms: UNAVAILABLE"), 1u);
  EXPECT_EQ(logCount("node " + first.target() + " serves again"), 3u);
}

// A transfer goes to a serving node only; with no node serving it fails at
// once and reaches neither.
TEST_P(NodeChoiceOnTwoNodes, ATransferGoesOnlyToAServingNode) {
  startChoosing();
  nodeOne.behaviour = Behaviour::Hangs;
  ASSERT_TRUE(metricsSoon(upSeries(first, 0)));
  for (int i = 0; i < 5; ++i) {
    const ApiReply sent = transfer();
    EXPECT_EQ(sent.errCode(), 0) << sent.body;
    EXPECT_EQ(sent.text(), "node2") << sent.body;
  }
  EXPECT_EQ(nodeOne.transfers(), 0u);
  EXPECT_EQ(nodeTwo.transfers(), 5u);

  nodeTwo.behaviour = Behaviour::Fails;
  ASSERT_TRUE(metricsSoon(upSeries(second, 0)));
  const ApiReply refused = transfer();
  EXPECT_EQ(refused.errCode(), 1001) << refused.body;
  EXPECT_EQ(refused.text(), "rpc error: code = Unavailable desc = no node is serving");
  EXPECT_EQ(nodeOne.transfers(), 0u);
  EXPECT_EQ(nodeTwo.transfers(), 5u);
  const HttpReply ready = readyz();
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.body, R"({"status":"unavailable","reason":"node unreachable","serving":[]})");
}

// A first node that accepts calls but never answers does not hold the
// start: the service serves from the second.
TEST_P(NodeChoiceOnTwoNodes, StartsWhileTheFirstNodeHangs) {
  nodeOne.behaviour = Behaviour::Hangs;
  startChoosing();
  ASSERT_TRUE(servedOnlyBy(2));
  EXPECT_TRUE(metricsSoon(upSeries(first, 0)));
}

INSTANTIATE_TEST_SUITE_P(PoliciesAndTransports, NodeChoiceOnTwoNodes,
                         ::testing::Combine(::testing::Values("pick_first", "round_robin"),
                                            ::testing::Values("h2", "grpc")),
                         [](const auto& param) {
                           return std::get<0>(param.param) + "_" + std::get<1>(param.param);
                         });

// A target that cannot name an endpoint ends the start at once: status 1,
// the reason on standard error, nothing dialled.
TEST(NodeTargetAtStart, MistakesEndTheStartWithAClearError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "configuration key hostHttp_mit_qel: \"127.0.0.1\" has no port (host:port)"},
      {"127.0.0.1:node",
       "configuration key hostHttp_mit_qel: \"127.0.0.1:node\": port \"node\" is not a number"},
      {"http://127.0.0.1:50051",
       "configuration key hostHttp_mit_qel: \"http://127.0.0.1:50051\": unknown scheme \"http\""},
      {"127.0.0.1:1,,127.0.0.1:2",
       "configuration key hostHttp_mit_qel: \"127.0.0.1:1,,127.0.0.1:2\": item 2 of the list is "
       "empty"},
      {"127.0.0.1:1, 127.0.0.1:99999",
       "configuration key hostHttp_mit_qel: \"127.0.0.1:99999\": port 99999 is not from 1 to "
       "65535"},
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target);
    StackOptions options;
    options.nodeTarget = target;
    Stack stack("NodeTargetAtStart", std::move(options));
    EXPECT_FALSE(stack.startService(false));
    ASSERT_NE(stack.service(), nullptr);
    EXPECT_EQ(stack.service()->wait(), 1);
    const std::string output = stack.service()->output();
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    EXPECT_EQ(output.find("a3"), std::string::npos) << output;
  }
}

// A valid target that does not answer yet: the service says it waits, and
// serves once the node is up.
TEST(NodeTargetAtStart, WaitingForTheNodeIsSaid) {
  FakeNode node;
  node.stop();
  StackOptions options;
  options.nodeTarget = node.target();
  Stack stack("WaitingForTheNodeIsSaid", std::move(options));
  ASSERT_TRUE(stack.startService(false)) << stack.problem;
  EXPECT_NE(stack.service()->waitForLine("waiting for the node at \"" + node.target() + "\"", 30s),
            "")
      << stack.service()->output();
  ASSERT_TRUE(node.start());
  EXPECT_TRUE(stack.waitUntilServing(30s)) << stack.problem;
}

}  // namespace
}  // namespace qel::e2e
