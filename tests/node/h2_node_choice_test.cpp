// The HTTP/2 client on two nodes: where its calls go when a node is down,
// fails or is marked down, under both policies, and what it tells of each
// change.
#include <gtest/gtest.h>

#include "support/blocking_rpcs.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "h2_fixture.hpp"
#include "node/node_balancing.hpp"

namespace {

using qel::node::QelClient;
using qel::test::FakeNode;
namespace rpc = qel::node::rpc;
namespace blocking = qel::test::blocking;

message::res_max_blockHeight height(std::uint64_t value) {
  message::res_max_blockHeight reply;
  reply.set_max_height(value);
  return reply;
}

class H2NodeChoice : public ::testing::TestWithParam<qel::node::NodeBalancing> {
 protected:
  H2NodeChoice() {
    // Each node answers the height with its number, a transfer with its name.
    one.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(1); });
    two.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(2); });
    one.answerHash<rpc::SendTransaction>("node1");
    two.answerHash<rpc::SendTransaction>("node2");
  }

  // A client on both nodes that has made no call yet.
  QelClient client() {
    auto target = qel::node::parseNodeTarget(one.target() + ", " + two.target());
    EXPECT_TRUE(target.ok());
    qel::node::H2NodeChoosing choosing{std::chrono::milliseconds(60000),
                                       [this](std::size_t node, int code) {
                                         std::lock_guard lock(mutex);
                                         changes.emplace_back(node, code);
                                       }};
    auto transport =
        qel::node::H2Transport::make(*target, GetParam(), qel::test::quickH2(), choosing);
    EXPECT_TRUE(transport.ok());
    return QelClient(*transport);
  }

  std::vector<std::pair<std::size_t, int>> changesSeen() {
    std::lock_guard lock(mutex);
    return changes;
  }

  FakeNode one;
  FakeNode two;
  std::mutex mutex;
  std::vector<std::pair<std::size_t, int>> changes;
};

std::uint64_t heightFrom(const QelClient& client) {
  auto answer = blocking::GetMaxBlockHeight(client, {});
  EXPECT_TRUE(answer.ok()) << answer.error().text();
  return answer.ok() ? answer->max_height() : 0;
}

std::string transferFrom(const QelClient& client) {
  auto sent = blocking::SendTransaction(client, {});
  return sent.ok() ? sent->hash() : sent.error().text();
}

// A first node that is down when the first calls are made: they go, unsent
// there, to the second, a transfer included, and the first is marked down
// once (told with UNAVAILABLE).
TEST_P(H2NodeChoice, CallsMadeWhileTheFirstNodeIsDownGoToTheNext) {
  one.stop();
  const QelClient h2 = client();
  EXPECT_EQ(heightFrom(h2), 2u);
  EXPECT_EQ(transferFrom(h2), "node2");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(heightFrom(h2), 2u);
  EXPECT_FALSE(h2.serving(0));
  EXPECT_TRUE(h2.serving(1));
  EXPECT_EQ(changesSeen(), (std::vector<std::pair<std::size_t, int>>{{0, 14}}));
}

// A node that answers UNAVAILABLE is marked down and gets no new call; a
// refusal of another kind leaves it serving.
TEST_P(H2NodeChoice, ANodeThatAnswersUnavailableLosesItsCalls) {
  struct Case {
    grpc::StatusCode code;
    bool marked;
  };
  for (const Case& c : {Case{grpc::StatusCode::UNAVAILABLE, true},
                        Case{grpc::StatusCode::INVALID_ARGUMENT, false}}) {
    SCOPED_TRACE(c.code);
    changes.clear();
    one.on<rpc::GetMaxBlockHeight>(
        [code = c.code](const message::req_max_blockHeight&) { return grpc::Status(code, "no"); });
    const QelClient h2 = client();
    // Until node 1 has had a call (round_robin may start on either).
    for (int i = 0; i < 2; ++i) (void)blocking::GetMaxBlockHeight(h2, {});
    EXPECT_EQ(h2.serving(0), !c.marked);
    if (c.marked) {
      const std::size_t before = one.requests<rpc::GetMaxBlockHeight>().size();
      for (int i = 0; i < 10; ++i) EXPECT_EQ(heightFrom(h2), 2u);
      EXPECT_EQ(transferFrom(h2), "node2");
      EXPECT_EQ(one.requests<rpc::GetMaxBlockHeight>().size(), before);
      EXPECT_TRUE(one.requests<rpc::SendTransaction>().empty());
    }
  }
}

// With every node down a transfer reaches none: after each has been found
// down, it fails at once without a connection tried.
TEST_P(H2NodeChoice, ATransferWithEveryNodeDownFailsAtOnce) {
  one.stop();
  two.stop();
  const QelClient h2 = client();
  const std::string first = transferFrom(h2);
  EXPECT_TRUE(first.starts_with("rpc error: code = Unavailable desc = ")) << first;
  EXPECT_FALSE(h2.serving(0));
  EXPECT_FALSE(h2.serving(1));
  EXPECT_EQ(transferFrom(h2), "rpc error: code = Unavailable desc = no node is serving");
  // The nodes come back: an answer to a read ends a mark.
  ASSERT_TRUE(one.start());
  ASSERT_TRUE(two.start());
  std::uint64_t answered = 0;
  for (int i = 0; i < 200 && answered == 0; ++i) {
    auto answer = blocking::GetMaxBlockHeight(h2, {});
    if (answer.ok()) answered = answer->max_height();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(answered, 0u);
}

// A client pinned to a node (the watch loop's) reaches it whatever its
// mark, and its answer ends the mark.
TEST_P(H2NodeChoice, APinnedCallReachesAMarkedNodeAndItsAnswerEndsTheMark) {
  one.stop();
  const QelClient h2 = client();
  EXPECT_EQ(heightFrom(h2), 2u);
  ASSERT_FALSE(h2.serving(0));
  ASSERT_TRUE(one.start());
  const QelClient pinned(h2, 0, {});
  bool answered = false;
  for (int i = 0; i < 200 && !answered; ++i) {
    auto answer = blocking::GetMaxBlockHeight(pinned, {});
    answered = answer.ok() && answer->max_height() == 1;
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(h2.serving(0));
  EXPECT_EQ(changesSeen(), (std::vector<std::pair<std::size_t, int>>{{0, 14}, {0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Policies, H2NodeChoice,
                         ::testing::Values(qel::node::NodeBalancing::PickFirst,
                                           qel::node::NodeBalancing::RoundRobin),
                         [](const auto& param) {
                           return param.param == qel::node::NodeBalancing::PickFirst
                                      ? "pick_first"
                                      : "round_robin";
                         });

}  // namespace
