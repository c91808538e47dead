// The node watch loop against the fake node, with its waits replaced by a
// recorder: which waits it asks for, what it logs.
#include "api/service/node_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "api/metrics/process.hpp"
#include "node/h2_transport.hpp"
#include "support/log_capture.hpp"
#include "support/watch_node.hpp"
#include "wallet/fixture.hpp"

namespace qel::api {
namespace {

using qel::test::LogCapture;

using namespace std::chrono_literals;
using qel::test::watchNode;
using wallet_test::rpc::GetMaxBlockHeight;

// Records each wait and stops the loop after `rounds` of them.
class WaitRecorder {
 public:
  // Use at least 1 round: with 0 the first wait still ends the loop, but the count never equals
  // rounds_ and done() is not fulfilled.
  explicit WaitRecorder(std::size_t rounds) : rounds_(rounds) {}

  WatchWait wait() {
    // The callable keeps a pointer to the recorder, which must therefore outlive the loop that
    // uses it. It returns at once instead of sleeping and ignores the stop token.
    return [this](std::chrono::milliseconds duration, std::stop_token) {
      // The loop may run on a thread of its own, as getNewBlock arranges, while the test reads the
      // waits.
      std::lock_guard lock(mutex_);
      waits_.push_back(duration);
      // True lets the loop go on. With 3 rounds the waits return true, true, false, so exactly
      // three rounds run.
      if (waits_.size() < rounds_) return true;
      // Equality, not "at least", because setting a promise a second time throws.
      if (waits_.size() == rounds_) done_.set_value();
      return false;
    };
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  // Call this once per recorder; a promise hands out its future a single time.
  std::future<void> done() { return done_.get_future(); }

 private:
  std::size_t rounds_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
  std::promise<void> done_;
};

// Fixture with one fake node and a client connected to it. A test scripts the node's answers, runs
// the loop until its recorder ends it, then compares the waits, log lines and calls.
class NodeWatch : public ::testing::Test {
 protected:
  // Answers the height, or fails, by the round.
  void script(std::vector<bool> answers) {
    // The round counter sits behind a shared_ptr so that copies of the handler advance one count,
    // and so that the lambda can change it without being mutable.
    node.on<GetMaxBlockHeight>(
        [answers, round = std::make_shared<std::size_t>(0)](
            const message::req_max_blockHeight&) -> qel::test::FakeNode::Reply<GetMaxBlockHeight> {
          const std::size_t i = (*round)++;
          // Rounds past the end of the script fail too, so a loop that runs too long shows up as
          // an unexpected failure.
          if (i < answers.size() && answers[i]) return message::res_max_blockHeight();
          return grpc::Status(grpc::StatusCode::UNAVAILABLE, "node gone");
        });
  }
  WatchSettings settings(WaitRecorder& recorder) {
    WatchSettings s;
    s.wait = recorder.wait();
    return s;
  }
  std::vector<std::string> disconnectLines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (line.find("节点已断开") != std::string::npos) out.push_back(line);
    return out;
  }

  qel::test::FakeNode node;
  // Declared after the node because its initializer needs the node's target; it is also destroyed
  // first.
  node::QelClient client{node::makeChannel(node.target())};
};

TEST_F(NodeWatch, WaitsTwentySecondsWhileTheNodeAnswersAndLogsNothing) {
  script({true, true, true});
  WaitRecorder recorder(3);
  LogCapture log;
  // The empty stop token can never request a stop, so it is the recorder that ends the loop.
  watchNode(client, settings(recorder), {});
  EXPECT_EQ(recorder.waits(), (std::vector<std::chrono::milliseconds>{20s, 20s, 20s}));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(node.calls().size(), 3u);
}

TEST_F(NodeWatch, LogsEachFailureAndWaitsTenSeconds) {
  script({true, false, false, true});
  WaitRecorder recorder(4);
  LogCapture log;
  watchNode(client, settings(recorder), {});
  // One wait follows each round and its length depends on that round's result alone: the answers
  // true, false, false, true give 20, 10, 10, 20.
  EXPECT_EQ(recorder.waits(), (std::vector<std::chrono::milliseconds>{20s, 10s, 10s, 20s}));
  const auto lines = disconnectLines(log);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    // The time, as in "2021/09/30 14:05:09.123", takes 23 characters and a space follows, so the
    // level tag starts at index 24.
    EXPECT_EQ(line.substr(24, 4), "[I] ") << line;
    EXPECT_TRUE(line.ends_with("]  节点已断开 rpc error: code = Unavailable desc = node gone"))
        << line;
  }
}

// One line when the node is back after a failure, so that a log reader
// knows the outage ended; none while it keeps answering.
TEST_F(NodeWatch, TheFirstAnswerAfterAFailureSaysTheNodeIsBack) {
  // Traced by round: answer, nothing; two failures, "lost" twice; answer, "back"; answer, nothing;
  // failure, "lost"; answer, "back". Each failure is logged, but only the change back to answering
  // is.
  script({true, false, false, true, true, false, true});
  WaitRecorder recorder(7);
  LogCapture log;
  watchNode(client, settings(recorder), {});
  std::vector<std::string> told;
  for (const auto& line : log.lines()) {
    if (line.find("节点已断开") != std::string::npos) told.push_back("lost");
    if (line.find("节点已恢复") != std::string::npos) {
      EXPECT_TRUE(line.ends_with("]  节点已恢复")) << line;
      EXPECT_EQ(line.substr(24, 4), "[I] ") << line;
      told.push_back("back");
    }
  }
  EXPECT_EQ(told, (std::vector<std::string>{"lost", "lost", "back", "lost", "back"}));
}

TEST_F(NodeWatch, NodeDownIsAFailureToo) {
  node.stop();
  WaitRecorder recorder(2);
  LogCapture log;
  watchNode(client, settings(recorder), {});
  EXPECT_EQ(recorder.waits(), (std::vector<std::chrono::milliseconds>{10s, 10s}));
  const auto lines = disconnectLines(log);
  ASSERT_EQ(lines.size(), 2u);
  // Only the start of the text is compared, since the description comes from the failed connection
  // and not from a script.
  EXPECT_NE(lines[0].find("]  节点已断开 rpc error: code = Unavailable desc = "),
            std::string::npos);
}

TEST_F(NodeWatch, RunsOnAThreadOfItsOwnUntilStopped) {
  script({true, true});
  WaitRecorder recorder(2);
  auto target = node::parseNodeTarget(node.target());
  ASSERT_TRUE(target.ok()) << target.error().text();
  const WatchedNodes watched(*target, client);
  std::jthread watch = getNewBlock(watched, settings(recorder));
  // Waiting for the second recorded wait makes sure both rounds took place before the stop;
  // stopping earlier could cut the call count short.
  recorder.done().wait();
  watch.request_stop();
  // Joined before the calls are counted, so that the loop can add no more.
  watch.join();
  EXPECT_EQ(node.calls().size(), 2u);
}

// Two nodes, the second down: each round asks both on the serving client's
// connections of each, the metrics see each, the failure line names the
// node, and the serving client's choice hears of it.
TEST_F(NodeWatch, SeesEveryNodeOfAList) {
  script({true, true});
  qel::test::FakeNode down;
  // The stopped node still gives its target, so the list can name an address where nothing
  // answers.
  down.stop();
  auto target = node::parseNodeTarget(node.target() + ", " + down.target());
  ASSERT_TRUE(target.ok()) << target.error().text();
  // The channel groups follow the order of the target list, so index 0 is the answering node and
  // index 1 the stopped one.
  const node::QelClient serving(
      node::DialledNodes{{{node::makeChannel(node.target())}, {node::makeChannel(down.target())}}});
  // Built from the serving client itself, so what the watch finds out reaches the serving(i)
  // checks below.
  const WatchedNodes watched(*target, serving);
  ASSERT_EQ(watched.nodes().size(), 2u);
  WaitRecorder recorder(2);
  LogCapture log;
  WatchSettings s = settings(recorder);
  std::vector<bool> ready;  // the readiness: ready while any node answers
  s.answered = [&ready](bool answered) { ready.push_back(answered); };
  std::vector<std::vector<std::string>> servingNodes;
  s.serving = [&servingNodes](std::vector<std::string> names) { servingNodes.push_back(names); };
  // Runs on this thread and returns after the second recorded wait, so the vectors filled by the
  // hooks are complete when compared.
  watchNodes(watched.nodes(), s, {});
  EXPECT_EQ(ready, (std::vector<bool>{true, true}));
  const std::vector<std::string> first{node.target()};
  // Reported once per round, even though the list did not change between the two.
  EXPECT_EQ(servingNodes, (std::vector<std::vector<std::string>>{first, first}));
  EXPECT_TRUE(serving.serving(0));
  EXPECT_FALSE(serving.serving(1));
  // One failing node is enough for the shorter wait, although the other answers and readiness
  // stays true.
  EXPECT_EQ(recorder.waits(), (std::vector<std::chrono::milliseconds>{10s, 10s}));
  EXPECT_EQ(node.calls().size(), 2u);  // the watch loop's only
  const auto lines = disconnectLines(log);
  // Two rounds with one failing node each. With several nodes the line puts the node's target
  // before the error.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("]  节点已断开 " + down.target() + ": rpc error: code = Unavailable"),
            std::string::npos)
      << lines[0];
  const std::string exposition = metrics::exposition();
  // The exposition covers the whole process, so the row is looked up by this node's own target.
  EXPECT_NE(exposition.find("qel_node_up{node=\"" + node.target() + "\"} 1\n"), std::string::npos)
      << exposition;
  EXPECT_NE(exposition.find("qel_node_up{node=\"" + down.target() + "\"} 0\n"), std::string::npos)
      << exposition;
  EXPECT_TRUE(metrics::nodeMetrics().anyUp());
}

// Over HTTP/2 too each node is watched on the serving transport's own
// connections to it, and a failed watch call marks it down there: the
// serving client's next read goes to the node that answers.
TEST_F(NodeWatch, SeesEveryNodeOfAListOverHttp2) {
  script({true, true});
  qel::test::FakeNode down;
  down.stop();
  auto target = node::parseNodeTarget(node.target() + ", " + down.target());
  ASSERT_TRUE(target.ok()) << target.error().text();
  auto transport = node::H2Transport::make(*target, node::NodeBalancing::PickFirst, {});
  ASSERT_TRUE(transport.ok()) << transport.error().text();
  const node::QelClient serving(*transport);
  EXPECT_EQ(serving.nodeCount(), 2u);
  const WatchedNodes watched(*target, serving);
  ASSERT_EQ(watched.nodes().size(), 2u);
  EXPECT_TRUE(watched.nodes()[1].chosen);
  WaitRecorder recorder(2);
  WatchSettings s = settings(recorder);
  std::vector<std::vector<std::string>> servingNodes;
  s.serving = [&servingNodes](std::vector<std::string> names) { servingNodes.push_back(names); };
  watchNodes(watched.nodes(), s, {});
  const std::vector<std::string> first{node.target()};
  EXPECT_EQ(servingNodes, (std::vector<std::vector<std::string>>{first, first}));
  EXPECT_EQ(recorder.waits(), (std::vector<std::chrono::milliseconds>{10s, 10s}));
  // One call per round reaches the live node; the calls meant for the stopped one never arrive.
  EXPECT_EQ(node.calls().size(), 2u);
  const std::string exposition = metrics::exposition();
  EXPECT_NE(exposition.find("qel_node_up{node=\"" + node.target() + "\"} 1\n"), std::string::npos)
      << exposition;
  EXPECT_NE(exposition.find("qel_node_up{node=\"" + down.target() + "\"} 0\n"), std::string::npos)
      << exposition;
  // The marks are read from the serving client, not from the watch, which shows that both share
  // the transport's view of each node.
  EXPECT_TRUE(serving.serving(0));
  EXPECT_FALSE(serving.serving(1));
}

// One node is watched on the serving client's channels, named as configured.
TEST_F(NodeWatch, OneNodeOnTheServingChannelsNamedAsConfigured) {
  script({true});
  auto target = node::parseNodeTarget(node.target());
  ASSERT_TRUE(target.ok());
  const WatchedNodes watched(*target, client);
  ASSERT_EQ(watched.nodes().size(), 1u);
  EXPECT_EQ(watched.nodes().front().name, node.target());
  WaitRecorder recorder(1);
  // One scripted answer matches the single round; a second call would be answered with a failure.
  watchNodes(watched.nodes(), settings(recorder), {});
  EXPECT_EQ(node.calls().size(), 1u);
  EXPECT_NE(metrics::exposition().find("qel_node_up{node=\"" + node.target() + "\"} 1\n"),
            std::string::npos);
}

TEST(SleepUnlessStopped, EndsByTimeOrByStop) {
  // A token without a stop source cannot be stopped, so the full time passes and the result is
  // true.
  EXPECT_TRUE(sleepUnlessStopped(1ms, {}));
  std::stop_source stopped;
  stopped.request_stop();
  // The stop was requested before the call. The hour makes a missed stop show as a hang rather
  // than a slow pass.
  EXPECT_FALSE(sleepUnlessStopped(std::chrono::hours(1), stopped.get_token()));
  // A stop from another thread ends a long wait.
  std::stop_source later;
  // Declared after the stop source it refers to, so it is joined before that source is destroyed.
  std::jthread stopper([&later] {
    std::this_thread::sleep_for(10ms);
    later.request_stop();
  });
  EXPECT_FALSE(sleepUnlessStopped(std::chrono::hours(1), later.get_token()));
}

}  // namespace
}  // namespace qel::api
