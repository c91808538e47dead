// The node's state file under the faults that lose data: the node killed
// with SIGKILL while transfers come in, and a disk that fills up. Whatever
// the node acknowledged is there after a restart; what it refused is not.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "child_process.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "stack.hpp"
#include "support/blocking_rpcs.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

namespace blocking = qel::test::blocking;

using namespace std::chrono_literals;

class DevnodeDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
  }

  std::unique_ptr<Stack> make(StackOptions options = {}) {
    return std::make_unique<Stack>(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                   std::move(options));
  }

  // Asked of the node itself; -1 when it does not answer.
  static std::int64_t nodeNonce(const Stack& stack, const std::string& address) {
    node::QelClient client(node::makeChannel(stack.nodeEndpoint()));
    ::message::req_nonce request;
    request.set_address(address);
    auto reply = blocking::GetAddressNonceAt(client, request);
    return reply.ok() ? static_cast<std::int64_t>(reply->nonce()) : -1;
  }
  static bool nodeHas(const Stack& stack, const std::string& hash) {
    node::QelClient client(node::makeChannel(stack.nodeEndpoint()));
    ::message::req_tx_by_hash request;
    request.set_hash(hash);
    return blocking::GetTxByHash(client, request).ok();
  }
};

// Rounds of transfers sent through the service while the node is killed
// at a different moment each time; with instant blocks and with a block
// time (whose transfers wait in the pending pool).
TEST_F(DevnodeDurability, AKilledNodeKeepsEveryAcknowledgedTransfer) {
  for (const bool blockTime : {false, true}) {
    SCOPED_TRACE(blockTime ? "block time" : "instant blocks");
    StackOptions options;
    if (blockTime) options.nodeArgs = {"--block-time", "3600", "--quiet"};
    auto stack = make(options);
    ASSERT_TRUE(stack->start()) << stack->problem;
    const DevAccount& from = stack->account("secp256k1", 0);
    const std::string to = stack->account("ed25519", 0).address;
    std::vector<std::string> acknowledged;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      std::atomic<bool> stop = false;
      std::atomic<std::size_t> sent = 0;
      std::thread sender([&] {
        while (!stop) {
          const auto reply = sendQel(*stack, from, to, "0.001",
                                     static_cast<std::int64_t>(acknowledged.size()), {});
          if (reply.errCode() != 0) break;
          acknowledged.push_back(reply.text());
          ++sent;
        }
      });
      const std::size_t target = 4 + 5 * static_cast<std::size_t>(round);
      for (int i = 0; i < 3000 && sent < target; ++i) std::this_thread::sleep_for(2ms);
      stack->node()->signal(SIGKILL);
      stack->node()->wait();
      stop = true;
      sender.join();
      ASSERT_GE(sent, target);
      ASSERT_TRUE(stack->startNode()) << stack->problem;

      // One more may be in: accepted, but killed before its answer left.
      const std::int64_t next = nodeNonce(*stack, from.address);
      EXPECT_GE(next, static_cast<std::int64_t>(acknowledged.size()));
      EXPECT_LE(next, static_cast<std::int64_t>(acknowledged.size()) + 1);
      if (!blockTime) {
        for (const auto& hash : acknowledged) {
          if (!hash.empty()) {
            EXPECT_TRUE(nodeHas(*stack, hash)) << hash;
          }
        }
      }
      // The one accepted without an answer: its nonce is taken, its hash unknown.
      while (static_cast<std::int64_t>(acknowledged.size()) < next) acknowledged.push_back("");
      // Until the service has found the node again (its nonce query answers 0 before).
      for (int i = 0; i < 600 && nonce(*stack, from.address) != next; ++i)
        std::this_thread::sleep_for(50ms);
    }
  }
}

// The node under a file size limit, the stand-in for a full disk: once the
// state file cannot grow, transfers fail with the reason and change
// nothing; after a restart without the limit the chain holds exactly the
// acknowledged ones.
TEST_F(DevnodeDurability, AFullDiskRefusesTransfersAndLosesNone) {
  StackOptions options;
  options.nodeLauncher = {"/usr/bin/prlimit", "--fsize=12000", "--"};
  auto stack = make(options);
  ASSERT_TRUE(stack->start()) << stack->problem;
  const DevAccount& from = stack->account("secp256k1", 0);
  const std::string to = stack->account("ed25519", 0).address;
  std::vector<std::string> acknowledged;
  std::vector<std::string> refusals;
  for (int attempt = 0; attempt < 200 && refusals.size() < 3; ++attempt) {
    const auto reply =
        sendQel(*stack, from, to, "1", static_cast<std::int64_t>(acknowledged.size()));
    if (reply.errCode() == 0)
      acknowledged.push_back(reply.text());
    else
      refusals.push_back(reply.text());
  }
  ASSERT_EQ(refusals.size(), 3u);
  ASSERT_GT(acknowledged.size(), 5u);
  for (const auto& text : refusals)
    EXPECT_TRUE(
        text.starts_with("rpc error: code = Unavailable desc = state file not written: "
                         "cannot write "))
        << text;
  EXPECT_NE(refusals[0].find("File too large"), std::string::npos) << refusals[0];
  EXPECT_EQ(nonce(*stack, from.address), static_cast<std::int64_t>(acknowledged.size()));
  EXPECT_NE(stack->node()->output().find("state file not written: "), std::string::npos);

  stack->stopNode();
  stack->options().nodeLauncher.clear();
  ASSERT_TRUE(stack->startNode()) << stack->problem;
  EXPECT_EQ(nodeNonce(*stack, from.address), static_cast<std::int64_t>(acknowledged.size()));
  for (const auto& hash : acknowledged) EXPECT_TRUE(nodeHas(*stack, hash)) << hash;
  EXPECT_EQ(height(*stack), static_cast<std::int64_t>(acknowledged.size()));
}

// A second node started on the state file of a running one refuses to
// start, names the process that holds the file, and leaves the first one
// serving and its file readable.
TEST_F(DevnodeDurability, ASecondNodeOnTheSameStateFileRefusesToStart) {
  auto stack = make();
  ASSERT_TRUE(stack->start()) << stack->problem;
  const DevAccount& from = stack->account("secp256k1", 0);
  const std::string to = stack->account("ed25519", 0).address;
  ASSERT_EQ(sendQel(*stack, from, to, "1", 0).errCode(), 0);

  const std::string state = (stack->directory() / "chain.state").string();
  ChildProcess second({QEL_DEVNODE_BIN, "--port", "0", "--seed", "e2e", "--state", state},
                      stack->directory());
  EXPECT_EQ(second.wait(), 1);
  EXPECT_EQ(second.output(), "qel-devnode: " + state + " is locked by process " +
                                 std::to_string(stack->node()->pid()) +
                                 ": another qel-devnode uses this state file\n");

  ASSERT_EQ(sendQel(*stack, from, to, "1", 1).errCode(), 0);
  stack->stopNode();
  ASSERT_TRUE(stack->startNode()) << stack->problem;
  EXPECT_EQ(nodeNonce(*stack, from.address), 2);
}

// A node whose newest commit record was damaged while it was down refuses
// to start and says what it would drop; with --recover it starts from the
// older commit, one transfer short, on purpose.
TEST_F(DevnodeDurability, ADamagedNewestCommitStopsTheStartUnlessRecovered) {
  auto stack = make();
  ASSERT_TRUE(stack->start()) << stack->problem;
  const DevAccount& from = stack->account("secp256k1", 0);
  const std::string to = stack->account("ed25519", 0).address;
  for (std::int64_t n = 0; n < 3; ++n) ASSERT_EQ(sendQel(*stack, from, to, "1", n).errCode(), 0);
  stack->stopNode();

  const std::filesystem::path state = stack->directory() / "chain.state";
  std::string bytes;
  {
    std::ifstream in(state, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 256u);
  // The slot of the highest sequence (bytes 8..15 of each, little-endian).
  const auto sequence = [&](std::size_t slot) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes[slot * 128 + 8 + i]);
    return value;
  };
  const std::size_t newest = sequence(1) > sequence(0) ? 1 : 0;
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(newest * 128), 128, '\0');
  {
    std::ofstream out(state, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  ChildProcess refused({QEL_DEVNODE_BIN, "--port", "0", "--seed", "e2e", "--state", state.string()},
                       stack->directory());
  EXPECT_EQ(refused.wait(), 1);
  const std::string output = refused.output();
  EXPECT_TRUE(output.starts_with("qel-devnode: " + state.string() +
                                 ": its newest commit slot is damaged: the older one names 3 "
                                 "blocks in "))
      << output;
  EXPECT_NE(output.find("to the end of the file would be dropped (start with --recover to keep "
                        "the older state)\n"),
            std::string::npos)
      << output;

  stack->options().nodeArgs = {"--recover"};
  ASSERT_TRUE(stack->startNode()) << stack->problem;
  EXPECT_NE(stack->node()->output().find("its newest commit is damaged; kept the older one ("),
            std::string::npos)
      << stack->node()->output();
  EXPECT_EQ(nodeNonce(*stack, from.address), 2);
}

}  // namespace
}  // namespace qel::e2e
