// The service on two nodes, as an operator runs it: hostHttp_mit_qel lists
// both; the first node stopped under pick_first, started down, balanced
// under round_robin, coming back; and node targets that name no endpoint.
// The nodes are in-process fake nodes that answer their own height (1 and
// 2), so that every reply says which node served it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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
