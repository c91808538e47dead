// The blocking dial of start-up.
#include <gtest/gtest.h>

#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "node_fixture.hpp"
#include "support/blocking_rpcs.hpp"

namespace {

namespace blocking = qel::test::blocking;

using qel::test::FakeNode;
namespace rpc = qel::node::rpc;
using DialResult = qel::Result<qel::node::DialledNodes>;

// EXPECT lets the helper go on after a failed parse, since ASSERT cannot be used in a function
// that returns a value. The caller then gets a default-built target and the test is already marked
// as failed.
qel::node::NodeTarget target(const std::string& text) {
  auto parsed = qel::node::parseNodeTarget(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : qel::node::NodeTarget{};
}

TEST(Dial, ReadyAtOnceWhenTheNodeIsUp) {
  FakeNode node;
  auto channel = qel::node::dialBlocking(target(node.target()));
  ASSERT_TRUE(channel.ok()) << channel.error().text();
  ASSERT_EQ(channel->nodes.size(), 1u);
  ASSERT_EQ(channel->nodes.front().size(), 1u);
  // Passing false reads the state without asking the channel to connect, so READY has to come from
  // the dial itself.
  EXPECT_EQ(channel->nodes.front().front()->GetState(false), GRPC_CHANNEL_READY);
}

TEST(Dial, WaitsUntilTheNodeStartsLater) {
  FakeNode node;
  // The answer is set before the stop and read as 11 at the end, so handlers have to outlive a
  // stop and start.
  qel::test::answerHeight(node, 11);
  node.stop();
  auto dial = std::async(std::launch::async, [&] {
    return qel::node::dialBlocking(target(node.target()), qel::test::quickReconnect());
  });
  // Nobody listens yet, so the dial cannot have finished.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A wait of zero seconds just polls. The launch policy matters here: a deferred task would
  // report deferred, not timeout.
  EXPECT_EQ(dial.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_TRUE(node.start());
  auto channel = dial.get();
  ASSERT_TRUE(channel.ok()) << channel.error().text();
  qel::node::QelClient client(*channel);
  auto result = blocking::GetMaxBlockHeight(client, {});
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->max_height(), 11u);
}

// What the target reader lets through but the runtime cannot build.
TEST(Dial, TargetsTheRuntimeRefusesAreDialErrors) {
  for (const std::string text : {"dns:", "ipv4:bad"}) {
    // Built by hand, so nothing but the dial judges the text. For "dns:" the error has to end in
    // "not valid: dns:".
    const qel::node::NodeTarget refused{text, {text}, {text}};
    auto channel = qel::node::dialBlocking(refused);
    ASSERT_FALSE(channel.ok()) << text;
    EXPECT_EQ(channel.error().text(), "the target uri is not valid: " + text);
  }
}

// An empty target and a node nobody runs both wait until told to stop.
TEST(Dial, EmptyOrUnreachableTargetsWait) {
  FakeNode stopped;
  stopped.stop();
  // The element type is spelled out because the list mixes a literal with a std::string.
  for (const auto& text : std::vector<std::string>{"", stopped.target()}) {
    SCOPED_TRACE(text);
    std::stop_source stop;
    auto dial = std::async(std::launch::async, [&] {
      return qel::node::dialBlocking(target(text), qel::test::quickReconnect(), stop.get_token());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dial.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The stop has to come before get(), which would otherwise block on a dial that has nothing to
    // connect to.
    stop.request_stop();
    DialResult channel = dial.get();
    ASSERT_FALSE(channel.ok());
    EXPECT_EQ(channel.error().text(), "dial cancelled");
  }
}

}  // namespace
