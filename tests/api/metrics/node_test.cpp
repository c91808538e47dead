/*
 * Exercises the node metrics from two sides: the counts and states read back through calls() and
 * anyUp(), and the exposition text rendered by written(). Expected text is compared in whole
 * blocks, so help wording, label order and series order are all fixed here. Each test builds its
 * own NodeMetrics, so nothing carries over from one to the next.
 */
#include "api/metrics/node.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel::api::metrics {
namespace {

// A new writer is made for each call, so repeated calls on one NodeMetrics each give a complete
// text instead of adding to the previous one.
std::string written(const NodeMetrics& m) {
  ExpositionWriter out;
  m.write(out);
  return out.take();
}

TEST(NodeMetrics, CountsCallsByRpcAndCode) {
  NodeMetrics m;
  m.recordCall("GetMaxBlockHeight", grpc::StatusCode::OK);
  m.recordCall("GetMaxBlockHeight", grpc::StatusCode::OK);
  m.recordCall("GetMaxBlockHeight", grpc::StatusCode::UNAVAILABLE);
  m.recordCall("SendTransaction", grpc::StatusCode::DEADLINE_EXCEEDED);
  m.recordCall("WithdrawToEthaddr", grpc::StatusCode::UNAUTHENTICATED);  // the last rpc, code
  // 99 lies outside the codes gRPC names (0 to 16). It is still counted, under code="other",
  // unlike the unknown rpc in the next call.
  m.recordCall("SendTransaction", static_cast<grpc::StatusCode>(99));
  m.recordCall("NoSuchRpc", grpc::StatusCode::OK);  // dropped

  EXPECT_EQ(m.calls("GetMaxBlockHeight", grpc::StatusCode::OK), 2u);
  EXPECT_EQ(m.calls("GetMaxBlockHeight", grpc::StatusCode::UNAVAILABLE), 1u);
  EXPECT_EQ(m.calls("GetNonce", grpc::StatusCode::OK), 0u);
  EXPECT_EQ(m.calls("NoSuchRpc", grpc::StatusCode::OK), 0u);

  const std::string text = written(m);
  // Series follow a fixed rpc order, not the order of recording: SendTransaction comes before
  // GetMaxBlockHeight although it was recorded later. Pairs without a call get no line, so
  // GetNonce is absent.
  const std::string calls =
      "# HELP qel_node_calls_total Calls to the chain node, by rpc and status code.\n"
      "# TYPE qel_node_calls_total counter\n"
      "qel_node_calls_total{rpc=\"SendTransaction\",code=\"DeadlineExceeded\"} 1\n"
      "qel_node_calls_total{rpc=\"SendTransaction\",code=\"other\"} 1\n"
      "qel_node_calls_total{rpc=\"GetMaxBlockHeight\",code=\"OK\"} 2\n"
      "qel_node_calls_total{rpc=\"GetMaxBlockHeight\",code=\"Unavailable\"} 1\n"
      "qel_node_calls_total{rpc=\"WithdrawToEthaddr\",code=\"Unauthenticated\"} 1\n";
  // This family is written last, so a suffix check fixes all its bytes and leaves out the
  // qel_node_up family in front.
  EXPECT_TRUE(text.ends_with(calls)) << text;
}

TEST(NodeMetrics, NodeUpOnceTheWatchLoopReported) {
  NodeMetrics m;
  const std::string head =
      "# HELP qel_node_up 1 while the chain node answers the watch loop's height query, 0 while "
      "it does not.\n"
      "# TYPE qel_node_up gauge\n";
  // Before the first report the family has a header but no sample: the byte right behind it is
  // already the "#" of the next family.
  EXPECT_EQ(written(m).substr(0, head.size() + 1), head + "#");
  EXPECT_FALSE(m.anyUp());
  m.setUp("10.0.0.5:9090", true);
  EXPECT_TRUE(written(m).starts_with(head + "qel_node_up{node=\"10.0.0.5:9090\"} 1\n#"));
  EXPECT_TRUE(m.anyUp());
  m.setUp("10.0.0.5:9090", false);
  EXPECT_TRUE(written(m).starts_with(head + "qel_node_up{node=\"10.0.0.5:9090\"} 0\n#"));
  EXPECT_FALSE(m.anyUp());
}

// One series per node, in the order the watch loop first reported them;
// ready while any one answers.
TEST(NodeMetrics, OneSeriesPerNode) {
  NodeMetrics m;
  m.setUp("10.0.0.5:9090", false);
  m.setUp("10.0.0.6:9090", true);
  // A second report for a known node updates its series in place. The search below needs both
  // lines next to each other, the first node still in front.
  m.setUp("10.0.0.5:9090", false);
  EXPECT_NE(written(m).find("qel_node_up{node=\"10.0.0.5:9090\"} 0\n"
                            "qel_node_up{node=\"10.0.0.6:9090\"} 1\n"),
            std::string::npos)
      << written(m);
  EXPECT_TRUE(m.anyUp());
  m.setUp("10.0.0.6:9090", false);
  EXPECT_FALSE(m.anyUp());
}

}  // namespace
}  // namespace qel::api::metrics
