// Several nodes behind one client: gRPC's pick_first and round_robin over a
// comma list of two fake nodes, several connections per node, a node that
// goes and comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "node/serving_client.hpp"
#include "node_fixture.hpp"
#include "support/blocking_rpcs.hpp"

namespace qel::node {
namespace {

namespace blocking = qel::test::blocking;

using namespace std::chrono_literals;
using qel::test::FakeNode;

// Every bounded wait of these tests.
constexpr auto kBound = 20s;

class NodePool : public ::testing::Test {
 protected:
  NodePool() {
    answerHeight(first, 1);
    answerHeight(second, 2);
  }

  // A client on "first,second", dialled as the service dials.
  std::unique_ptr<QelClient> dial(NodeBalancing balancing, unsigned channels,
                                  CallObserver observer = {}) {
    auto target = parseNodeTarget(first.target() + "," + second.target());
    EXPECT_TRUE(target.ok());
    if (!target) return nullptr;
    ChannelSettings settings = qel::test::quickReconnect();
    settings.balancing = balancing;
    settings.channels = channels;
    auto dialled = dialBlocking(*target, settings);
    EXPECT_TRUE(dialled.ok()) << dialled.error().text();
    if (!dialled) return nullptr;
    EXPECT_EQ(dialled->nodes.size(), 2u);
    for (const Channels& node : dialled->nodes) EXPECT_EQ(node.size(), channels);
    EXPECT_EQ(dialled->balancing, balancing);
    return std::make_unique<QelClient>(std::move(dialled).value(), ClientSettings{},
                                       std::move(observer));
  }

  // The height a call answers; 0 for a failed call.
  static std::uint64_t height(const QelClient& client) {
    auto answer = blocking::GetMaxBlockHeight(client, {});
    return answer ? answer->max_height() : 0;
  }

  // Calls until a call has found node `node` down and it is marked so,
  // within the bound; true when it is.
  static bool markedDownSoon(const QelClient& client, std::size_t node) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (client.serving(node) && std::chrono::steady_clock::now() < end) (void)height(client);
    return !client.serving(node);
  }

  // Calls until one answers `wanted`, within the bound.
  static bool answersSoon(const QelClient& client, std::uint64_t wanted) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      if (height(client) == wanted) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  FakeNode first;
  FakeNode second;
};

TEST_F(NodePool, PickFirstServesFromTheFirstNodeAndTheNextTakesOver) {
  auto client = dial(NodeBalancing::PickFirst, 2);
  ASSERT_TRUE(client);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(height(*client), 1u) << "call " << i;
  EXPECT_TRUE(second.calls().empty());

  first.stop();
  ASSERT_TRUE(answersSoon(*client, 2));
  // After the switch, every query is answered by the second node.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(height(*client), 2u) << "call " << i;
}

TEST_F(NodePool, StartsWithTheFirstListedNodeDown) {
  first.stop();
  auto client = dial(NodeBalancing::PickFirst, 2);
  ASSERT_TRUE(client);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(height(*client), 2u) << "call " << i;
}

TEST_F(NodePool, RoundRobinReachesEveryNode) {
  auto client = dial(NodeBalancing::RoundRobin, 1);
  ASSERT_TRUE(client);
  // The second connection may still be coming up when the dial returns.
  ASSERT_TRUE(answersSoon(*client, 1));
  ASSERT_TRUE(answersSoon(*client, 2));
  const std::size_t before = first.calls().size() + second.calls().size();
  std::size_t ones = 0;
  for (int i = 0; i < 20; ++i) {
    const auto h = height(*client);
    ASSERT_NE(h, 0u) << "call " << i;
    ones += h == 1;
  }
  // Calls alternate between the ready nodes.
  EXPECT_EQ(ones, 10u);
  EXPECT_EQ(first.calls().size() + second.calls().size(), before + 20);
}

TEST_F(NodePool, RoundRobinNodeThatComesBackServesAgain) {
  auto client = dial(NodeBalancing::RoundRobin, 2);
  ASSERT_TRUE(client);
  ASSERT_TRUE(answersSoon(*client, 1));
  first.stop();
  // Until a call has found the first node gone (the turn may give the next
  // call to the second node first): from then on the second takes them all.
  ASSERT_TRUE(markedDownSoon(*client, 0));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(height(*client), 2u) << "call " << i;

  ASSERT_TRUE(first.start());
  EXPECT_TRUE(answersSoon(*client, 1));
}

TEST_F(NodePool, PickFirstStaysOnTheNodeThatTookOverWhenTheFirstComesBack) {
  auto client = dial(NodeBalancing::PickFirst, 1);
  ASSERT_TRUE(client);
  first.stop();
  ASSERT_TRUE(answersSoon(*client, 2));
  ASSERT_TRUE(first.start());
  // No switch back while the second node serves: a caller's nonce read and
  // its transfer stay on one node.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(height(*client), 2u) << "call " << i;
  // The first node takes over again once the second goes.
  second.stop();
  EXPECT_TRUE(answersSoon(*client, 1));
}

// Both nodes gone: the reads that find them unavailable mark them down, a
// transfer then fails at once without a call, and a node that answers a
// read again takes transfers again.
TEST_F(NodePool, ATransferWithNoNodeServingFailsWithoutACall) {
  std::mutex mutex;
  std::vector<grpc::StatusCode> transfersHeard;
  auto client =
      dial(NodeBalancing::RoundRobin, 1, [&](std::string_view rpc, grpc::StatusCode code) {
        std::lock_guard lock(mutex);
        if (rpc == "SendTransaction") transfersHeard.push_back(code);
      });
  ASSERT_TRUE(client);
  first.stop();
  second.stop();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(height(*client), 0u);
  EXPECT_FALSE(client->serving(0));
  EXPECT_FALSE(client->serving(1));
  auto sent = blocking::SendTransaction(*client, {});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().text(), "rpc error: code = Unavailable desc = no node is serving");
  {
    // The observer hears of the transfer that reached no node.
    std::lock_guard lock(mutex);
    EXPECT_EQ(transfersHeard, std::vector<grpc::StatusCode>{grpc::StatusCode::UNAVAILABLE});
  }

  ASSERT_TRUE(second.start());
  second.on<rpc::SendTransaction>([](const auto&) { return message::res_transaction(); });
  EXPECT_TRUE(answersSoon(*client, 2));
  EXPECT_TRUE(client->serving(1));
  EXPECT_TRUE(blocking::SendTransaction(*client, {}).ok());
  EXPECT_EQ(second.requests<rpc::SendTransaction>().size(), 1u);
  EXPECT_TRUE(first.requests<rpc::SendTransaction>().empty());
}

// Each channel has its own connection to the node: three channels, three
// client ends at the node.
TEST(NodeChannels, EachChannelIsAConnectionOfItsOwn) {
  FakeNode node;
  auto target = parseNodeTarget(node.target());
  ASSERT_TRUE(target.ok());
  ChannelSettings settings;
  settings.channels = 3;
  auto channels = dialBlocking(*target, settings);
  ASSERT_TRUE(channels.ok()) << channels.error().text();
  QelClient client(std::move(channels).value());
  for (int i = 0; i < 9; ++i) {
    auto answer = blocking::GetMaxBlockHeight(client, {});
    EXPECT_FALSE(answer.ok());  // unimplemented, but it reached the node
  }
  EXPECT_EQ(node.calls().size(), 9u);
  EXPECT_EQ(node.peers().size(), 3u);
}

TEST(NodeBalancingName, ReadsGrpcPolicyNames) {
  EXPECT_EQ(balancingName(NodeBalancing::PickFirst), "pick_first");
  EXPECT_EQ(balancingName(NodeBalancing::RoundRobin), "round_robin");
  EXPECT_EQ(*balancingFromName("round_robin"), NodeBalancing::RoundRobin);
  EXPECT_EQ(*balancingFromName("pick_first"), NodeBalancing::PickFirst);
  auto bad = balancingFromName("random");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "\"random\" is neither pick_first nor round_robin");
}

// What the client's hooks were told, from any thread.
struct Heard {
  std::mutex mutex;
  std::vector<std::pair<std::string, grpc::StatusCode>> calls;
  std::vector<std::pair<std::size_t, grpc::StatusCode>> changes;

  template <class T>
  T copy(const T& what) {
    std::lock_guard lock(mutex);
    return what;
  }
};

// Settings of the service's client on both fake nodes over `transport`,
// whose hooks tell `heard`, and whose call bound is asked for with the
// connections it counts (into `boundAskedFor`), giving none.
ServingClientSettings heardSettings(const NodeTarget& target, NodeTransport transport, Heard& heard,
                                    std::size_t& boundAskedFor) {
  ServingClientSettings settings;
  settings.target = target;
  settings.transport = transport;
  settings.channel = qel::test::quickReconnect();
  settings.channel.nodeDownFor = 60s;
  settings.callBound = [&boundAskedFor](std::size_t connections) {
    boundAskedFor = connections;
    return std::size_t{0};
  };
  settings.client.nodeChanged = [&heard](std::size_t node, grpc::StatusCode code) {
    std::lock_guard lock(heard.mutex);
    heard.changes.emplace_back(node, code);
  };
  settings.observer = [&heard](std::string_view rpc, grpc::StatusCode code) {
    std::lock_guard lock(heard.mutex);
    heard.calls.emplace_back(rpc, code);
  };
  return settings;
}

const std::vector<std::pair<std::size_t, grpc::StatusCode>> kFirstMarkedDown{
    {0, grpc::StatusCode::UNAVAILABLE}};

// The service's client as the start-up dial makes it on grpc++'s channels:
// the call bound counts every node's connections, every call reaches the
// observer, and the choice tells the settings' nodeChanged of a mark.
TEST_F(NodePool, TheServingClientOverGrpcChoosesAmongEveryNodeAndObservesEveryCall) {
  auto target = parseNodeTarget(first.target() + "," + second.target());
  ASSERT_TRUE(target.ok()) << target.error().text();

  Heard heard;
  std::size_t boundAskedFor = 0;
  ServingClientSettings settings =
      heardSettings(*target, NodeTransport::Grpc, heard, boundAskedFor);
  settings.channel.channels = 3;

  auto client = dialServingClient(settings, std::stop_token(), WaitNotice{});
  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ((*client)->nodeCount(), 2u);
  EXPECT_EQ((*client)->channels().size(), 6u);
  EXPECT_EQ(boundAskedFor, 6u);  // three connections to each of two nodes

  ASSERT_TRUE(blocking::GetMaxBlockHeight(**client, {}).ok());
  EXPECT_EQ(heard.copy(heard.calls), (std::vector<std::pair<std::string, grpc::StatusCode>>{
                                         {"GetMaxBlockHeight", grpc::StatusCode::OK}}));

  // pick_first: the first node serves; once it is gone a read finds it
  // unavailable, marks it down, and the second takes over.
  first.stop();
  EXPECT_TRUE(markedDownSoon(**client, 0));
  EXPECT_TRUE((*client)->serving(1));
  EXPECT_EQ(heard.copy(heard.changes), kFirstMarkedDown);
  EXPECT_TRUE(blocking::GetMaxBlockHeight(**client, {}).ok());
}

// The serving client on HTTP/2: the call bound counts one connection per
// HTTP thread to each node, or NodeChannels' when fewer, and the choice's
// changes reach the settings' nodeChanged as on grpc.
TEST_F(NodePool, TheServingClientOverHttp2CountsItsConnectionsAndTellsOfMarks) {
  auto target = parseNodeTarget(first.target() + "," + second.target());
  ASSERT_TRUE(target.ok()) << target.error().text();
  struct Case {
    std::size_t connectionsPerNode;
    std::size_t connectionsCounted;
  };
  for (const Case c : {Case{0, 8}, Case{2, 4}, Case{9, 8}}) {
    SCOPED_TRACE(c.connectionsPerNode);
    Heard heard;
    std::size_t boundAskedFor = 0;
    ServingClientSettings settings =
        heardSettings(*target, NodeTransport::H2, heard, boundAskedFor);
    settings.h2ConnectionsPerNode = c.connectionsPerNode;
    settings.httpThreads = 4;
    ASSERT_TRUE(first.start());
    auto client = dialServingClient(settings, std::stop_token(), WaitNotice{});
    ASSERT_TRUE(client.ok()) << client.error().text();
    EXPECT_EQ((*client)->nodeCount(), 2u);
    EXPECT_EQ(boundAskedFor, c.connectionsCounted);

    first.stop();
    EXPECT_TRUE(markedDownSoon(**client, 0));
    EXPECT_EQ(heard.copy(heard.changes), kFirstMarkedDown);
    EXPECT_TRUE(blocking::GetMaxBlockHeight(**client, {}).ok());
  }
}

}  // namespace
}  // namespace qel::node
