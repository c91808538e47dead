// The node choice on tables of steps: picks under both policies, marks and
// their end by an answer or by time on an injected clock, transfers that
// never meet a marked node, and one node that is never marked.
#include "node/node_choice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::node {
namespace {

using namespace std::chrono_literals;

constexpr auto kDownFor = 5000ms;

// One step: pick a node (and the node expected, nothing for none), report
// a call's end (and the change expected), or move the clock on.
struct Step {
  enum Op { Pick, Report, Advance } op;
  CallKind kind = CallKind::Read;
  std::optional<std::size_t> node;
  CallOutcome outcome = CallOutcome::Ok;
  NodeChange change = NodeChange::None;
  std::chrono::milliseconds by{0};
};

Step read(std::size_t node) {
  return {Step::Pick, CallKind::Read, node};
}
Step transfer(std::optional<std::size_t> node) {
  return {Step::Pick, CallKind::Transfer, node};
}
Step ended(std::size_t node, CallOutcome outcome, NodeChange change = NodeChange::None) {
  return {Step::Report, CallKind::Read, node, outcome, change};
}
Step after(std::chrono::milliseconds by) {
  return {Step::Advance, CallKind::Read, {}, {}, {}, by};
}

struct Case {
  std::string name;
  std::size_t nodes;
  NodeBalancing balancing;
  std::vector<Step> steps;
};

constexpr auto kPickFirst = NodeBalancing::PickFirst;
constexpr auto kRoundRobin = NodeBalancing::RoundRobin;
constexpr auto kOk = CallOutcome::Ok;
constexpr auto kTimedOut = CallOutcome::TimedOut;
constexpr auto kUnavailable = CallOutcome::Unavailable;
constexpr auto kRefused = CallOutcome::Refused;
constexpr auto kDown = NodeChange::MarkedDown;
constexpr auto kBack = NodeChange::Serving;

const std::vector<Case> kCases = {
    {"PickFirstStaysOnTheFirstNode", 3, kPickFirst, {read(0), read(0), transfer(0), read(0)}},
    {"PickFirstMovesOnWhenItsNodeTimesOut",
     3,
     kPickFirst,
     {read(0), ended(0, kTimedOut, kDown), read(1), transfer(1), read(1)}},
    {"PickFirstStaysOnTheNodeThatTookOverWhenTheFirstAnswers",
     2,
     kPickFirst,
     {ended(0, kUnavailable, kDown), read(1), ended(0, kOk, kBack), read(1), transfer(1),
      ended(1, kTimedOut, kDown), read(0), transfer(0)}},
    {"PickFirstTakesTheFirstUnmarkedInTargetOrder",
     3,
     kPickFirst,
     {ended(0, kUnavailable, kDown), read(1), ended(1, kUnavailable, kDown), read(2),
      ended(0, kOk, kBack), ended(2, kTimedOut, kDown), read(0)}},
    {"RoundRobinTakesTurns", 3, kRoundRobin, {read(0), read(1), read(2), read(0), transfer(1)}},
    {"RoundRobinSpreadsAMarkedNodesShareOverTheOthers",
     3,
     kRoundRobin,
     {ended(1, kTimedOut, kDown), read(0), read(2), read(0), read(2), transfer(0), transfer(2),
      read(0), read(2)}},
    {"ARefusalIsAnAnswer",
     2,
     kRoundRobin,
     {ended(0, kRefused), read(0), read(1), ended(1, kTimedOut, kDown), ended(1, kRefused, kBack),
      read(0), read(1)}},
    {"OneChangeReportedPerMarkNotPerCall",
     2,
     kPickFirst,
     {ended(0, kTimedOut, kDown), ended(0, kUnavailable), ended(0, kTimedOut), ended(0, kOk, kBack),
      ended(0, kOk), ended(0, kUnavailable, kDown)}},
    {"APassedMarkLetsOneReadTryTheNode",
     2,
     kRoundRobin,
     {ended(0, kTimedOut, kDown), after(kDownFor - 1ms), read(1), read(1), after(1ms), read(0),
      read(1), read(1), transfer(1), ended(0, kTimedOut), after(kDownFor), read(0), read(1),
      ended(0, kOk, kBack), read(0), read(1)}},
    {"ATransferNeverGoesToANodeWhoseMarkPassed",
     2,
     kPickFirst,
     {ended(0, kTimedOut, kDown), ended(1, kTimedOut, kDown), after(kDownFor * 2), transfer({}),
      ended(1, kOk, kBack), transfer(1)}},
    {"EveryNodeMarkedRefusesTransfersAndReadsTakeTheEarliestMark",
     3,
     kRoundRobin,
     {ended(1, kTimedOut, kDown), after(10ms), ended(2, kUnavailable, kDown), after(10ms),
      ended(0, kTimedOut, kDown), transfer({}), read(1), read(1), transfer({}),
      ended(2, kOk, kBack), transfer(2), read(2)}},
    {"AFailureRenewsTheMark",
     2,
     kRoundRobin,
     {ended(0, kTimedOut, kDown), after(kDownFor - 10ms), ended(0, kUnavailable), after(20ms),
      read(1), read(1), after(kDownFor - 20ms), read(0)}},
    {"OneNodeIsNeverMarked",
     1,
     kPickFirst,
     {ended(0, kTimedOut), ended(0, kUnavailable), read(0), transfer(0), ended(0, kOk), read(0)}},
    {"OneNodeIsNeverMarkedUnderRoundRobin",
     1,
     kRoundRobin,
     {ended(0, kUnavailable), transfer(0), read(0)}},
};

std::string outcomeName(const Step& step) {
  switch (step.op) {
    case Step::Pick:
      return std::string(step.kind == CallKind::Read ? "read" : "transfer") + " picks " +
             (step.node ? std::to_string(*step.node) : "none");
    case Step::Report:
      return "report on " + std::to_string(*step.node);
    default:
      return "clock moves " + std::to_string(step.by.count()) + " ms";
  }
}

class NodeChoiceSteps : public ::testing::TestWithParam<Case> {};

TEST_P(NodeChoiceSteps, EachStepAsExpected) {
  const Case& c = GetParam();
  auto time = std::chrono::steady_clock::time_point{} + 1000h;
  NodeChoice choice(c.nodes, c.balancing, kDownFor, [&time] { return time; });
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + outcomeName(step));
    switch (step.op) {
      case Step::Pick:
        EXPECT_EQ(choice.pick(step.kind), step.node);
        break;
      case Step::Report:
        EXPECT_EQ(choice.report(*step.node, step.outcome), step.change);
        break;
      case Step::Advance:
        time += step.by;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NodeChoiceSteps, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

TEST(NodeChoice, ServingFollowsMarksNotTime) {
  auto time = std::chrono::steady_clock::time_point{};
  NodeChoice choice(2, kRoundRobin, kDownFor, [&time] { return time; });
  EXPECT_TRUE(choice.serving(0));
  choice.report(0, kTimedOut);
  EXPECT_FALSE(choice.serving(0));
  EXPECT_TRUE(choice.serving(1));
  time += kDownFor * 3;
  EXPECT_FALSE(choice.serving(0));  // still not heard from
  choice.report(0, kRefused);
  EXPECT_TRUE(choice.serving(0));
}

// A call's end by its gRPC code, in order on one node of two: what each
// code does to the mark, and the change told (the marking code, 0 when the
// node serves again, nothing otherwise).
TEST(NodeChoice, ReportCodeTellsEachChangeByTheCallsCode) {
  NodeChoice choice(2, kRoundRobin, kDownFor);
  const std::vector<std::pair<int, std::optional<int>>> steps = {
      {0, std::nullopt},   // OK on a serving node: no change
      {1, std::nullopt},   // CANCELLED: says nothing, no mark
      {3, std::nullopt},   // INVALID_ARGUMENT: the node answered
      {4, 4},              // DEADLINE_EXCEEDED: marked down
      {14, std::nullopt},  // UNAVAILABLE: already marked
      {1, std::nullopt},   // CANCELLED: the mark stays
      {5, 0},              // NOT_FOUND: an answer, serves again
      {14, 14},            // UNAVAILABLE: marked down
      {0, 0},              // OK: serves again
  };
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(choice.reportCode(0, steps[i].first), steps[i].second) << "step " << i;
  NodeChoice one(1, kRoundRobin, kDownFor);
  EXPECT_EQ(one.reportCode(0, 14), std::nullopt);  // one node is never marked
}

// Many threads failing and answering at once: each mark and each end of
// one is reported to exactly one of them.
TEST(NodeChoice, EachChangeGoesToOneReporterUnderConcurrency) {
  NodeChoice choice(2, kRoundRobin, kDownFor);
  std::atomic<int> marked{0};
  std::atomic<int> back{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        const bool fail = ((i / 100) % 2) == 0;
        const NodeChange change = choice.report(0, fail ? kTimedOut : kOk);
        if (change == kDown) ++marked;
        if (change == kBack) ++back;
        (void)choice.pick(t % 2 ? CallKind::Read : CallKind::Transfer);
      }
    });
  }
  threads.clear();
  // Every mark was ended once, except one still standing at the end.
  EXPECT_GE(marked.load(), 1);
  EXPECT_EQ(marked.load() - back.load(), choice.serving(0) ? 0 : 1);
}

}  // namespace
}  // namespace qel::node
