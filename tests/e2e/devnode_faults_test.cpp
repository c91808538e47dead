// The service against a development node that misbehaves on purpose: each
// fault kind set with --fault or on the control port, and what the service
// answers under it; mining on demand and snapshots from a test's view.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "stack.hpp"
#include "support/http_exchange.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;

// Each test calls start() itself instead of relying on SetUp, because the node's arguments and the
// service's settings differ from test to test. The other helpers use what start() leaves behind,
// so it has to come first.
class DevnodeFaults : public ::testing::Test {
 protected:
  void start(std::vector<std::string> nodeArgs, std::vector<std::string> serviceConfig = {}) {
    StackOptions options;
    options.nodeArgs = std::move(nodeArgs);
    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // node's output below.
    options.nodeArgs.insert(options.nodeArgs.end(), {"--control-port", "0"});
    options.serviceConfig = std::move(serviceConfig);
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), std::move(options));
    ASSERT_TRUE(stack_->start()) << stack_->problem;
    const std::string line = stack_->node()->waitForLine("control port on http://127.0.0.1:");
    ASSERT_FALSE(line.empty()) << stack_->node()->output();
    controlPort_ = static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
  }

  // One request to the control port: the status and the body.
  std::pair<unsigned, std::string> control(http::verb verb, const std::string& target,
                                           std::string body = {}) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect(test::loopback(controlPort_));
    const auto response = test::exchange(socket, verb, target, std::move(body));
    return {response.result_int(), response.body()};
  }

  const DevAccount& from() { return stack_->account("secp256k1", 0); }
  std::string to() { return stack_->account("ed25519", 0).address; }

  std::unique_ptr<Stack> stack_;
  std::uint16_t controlPort_ = 0;
};

TEST_F(DevnodeFaults, AFailingNodeGivesZeroQueriesAndFailedTransfers) {
  start({"--fault", "GetAvailableBalance:fail=UNAVAILABLE", "--fault",
         "SendTransaction:fail=UNAVAILABLE,message=node is down for the test"});
  // A balance query hides the node's failure: the service still answers success, with "0" as the
  // balance.
  EXPECT_EQ(stack_->get("GetBalance", {{"address", from().address}}).body,
            R"({"errCode":0,"msg":"操作成功","data":"0"})");
  const auto sent = sendQel(*stack_, from(), to(), "1", 0);
  EXPECT_EQ(sent.errCode(), 1001);
  EXPECT_EQ(sent.text(), "rpc error: code = Unavailable desc = node is down for the test");
  EXPECT_EQ(nonce(*stack_, from().address), 0);  // the faulted call changed nothing

  const auto [status, faults] = control(http::verb::delete_, "/faults");
  EXPECT_EQ(status, 200u);
  // Two faults were injected: one balance query and one transfer. The nonce query had no fault set
  // and is not counted, and the count outlives the removal of the faults.
  EXPECT_EQ(faults, "{\"faults\":[],\"injected\":2,\"held\":0}\n");
  EXPECT_EQ(balance(*stack_, from().address), "1000000");
  // Nonce 0 again: the failed attempt did not use it up.
  EXPECT_EQ(sendQel(*stack_, from(), to(), "1", 0).errCode(), 0);
}

TEST_F(DevnodeFaults, AHangingNodeIsCutOffByTheServicesDeadline) {
  start({}, {"NodeCallTimeoutMs = 500"});
  // Set once the stack is up, so that start-up meets a node that answers. The body holds one fault
  // per line.
  ASSERT_EQ(
      control(http::verb::post, "/faults", "GetMaxBlockHeight:hang\nSendTransaction:hang").first,
      200u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stack_->get("GetMaxBlock", {}).body, R"({"errCode":0,"msg":"操作成功","data":0})");
  // The lower bound shows that the service waited for its 500 ms deadline instead of failing at
  // once; the 50 ms taken off allow for timer differences.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
  const auto sent = sendQel(*stack_, from(), to(), "1", 0);
  EXPECT_EQ(sent.text(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
  ASSERT_EQ(control(http::verb::delete_, "/faults").first, 200u);
  EXPECT_EQ(nonce(*stack_, from().address), 0);
  EXPECT_EQ(sendQel(*stack_, from(), to(), "1", 0).errCode(), 0);
  // One block, from the accepted transfer: the one that hung left nothing behind to be mined.
  EXPECT_EQ(height(*stack_), 1);
}

TEST_F(DevnodeFaults, ASlowNodeAnswersLateAndADroppedCallFails) {
  start({"--fault", "GetAddressNonceAt:delay=300", "--fault", "GetTxByHash:drop"});
  const auto sent = sendQel(*stack_, from(), to(), "1", 0);
  ASSERT_EQ(sent.errCode(), 0) << sent.body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nonce(*stack_, from().address), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  // Unlike a balance query, a lookup by hash reports the node's failure, with an empty object as
  // its data.
  EXPECT_EQ(stack_->get("GetTxByHash", {{"hash", sent.text()}}).body,
            R"({"errCode":1001,"msg":"操作失败","data":{}})");
}

TEST_F(DevnodeFaults, EveryNthCallFails) {
  start({"--fault", "SendTransaction:fail=RESOURCE_EXHAUSTED,every=2"});
  std::string outcomes;
  std::int64_t next = 0;
  for (int i = 0; i < 6; ++i) {
    const auto sent = sendQel(*stack_, from(), to(), "1", next);
    outcomes += sent.errCode() == 0 ? 'a' : 'f';
    // Adds 1 after a success and 0 after a failure, so a refused nonce is tried again. Calls 1, 3
    // and 5 go through with nonces 0, 1 and 2; calls 2, 4 and 6 fail with 1, 2 and 3.
    next += sent.errCode() == 0;
  }
  EXPECT_EQ(outcomes, "afafaf");
  EXPECT_EQ(nonce(*stack_, from().address), 3);
}

// A nonce gap: the transfer after it is refused until the gap is filled;
// mining on demand shows what is pending and when it lands.
TEST_F(DevnodeFaults, ANonceGapWithMiningOnDemand) {
  start({"--no-auto-mine"});
  const auto first = sendQel(*stack_, from(), to(), "1", 0);
  ASSERT_EQ(first.errCode(), 0) << first.body;
  EXPECT_EQ(sendQel(*stack_, from(), to(), "1", 2).text(),
            "rpc error: code = FailedPrecondition desc = nonce too high: expected 1, got 2");
  EXPECT_EQ(nonce(*stack_, from().address), 1);  // the pending transfer counts
  EXPECT_EQ(height(*stack_), 0);
  // A pending transfer is not found by its hash until /mine has put it in block 1.
  EXPECT_EQ(stack_->get("GetTxByHash", {{"hash", first.text()}}).errCode(), 1001);
  EXPECT_EQ(control(http::verb::post, "/mine").second, "{\"height\":1}\n");
  EXPECT_EQ(stack_->get("GetTxByHash", {{"hash", first.text()}}).errCode(), 0);
}

TEST_F(DevnodeFaults, ASnapshotPerTest) {
  start({});
  EXPECT_EQ(control(http::verb::post, "/snapshot").second, "{\"id\":1,\"height\":0}\n");
  ASSERT_EQ(sendQel(*stack_, from(), to(), "250", 0).errCode(), 0);
  EXPECT_EQ(balance(*stack_, to()), "1000250");
  EXPECT_EQ(control(http::verb::post, "/revert?id=1").second, "{\"id\":1,\"height\":0}\n");
  EXPECT_EQ(balance(*stack_, to()), "1000000");
  EXPECT_EQ(nonce(*stack_, from().address), 0);
  // A restart keeps the reverted chain.
  stack_->stopNode();
  ASSERT_TRUE(stack_->startNode()) << stack_->problem;
  // Sleeps for at most 100 rounds of 50 ms, 5 seconds in all, and stops sooner once the height
  // reads 0.
  for (int i = 0; i < 100 && height(*stack_) != 0; ++i) std::this_thread::sleep_for(50ms);
  // The full amount also shows that the node was reached, since the service answers "0" when this
  // query fails.
  EXPECT_EQ(balance(*stack_, to()), "1000000");
}

}  // namespace
}  // namespace qel::e2e
