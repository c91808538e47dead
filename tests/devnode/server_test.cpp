// The development node over gRPC: the service through the service's own
// client, and many callers at once.
#include "devnode/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devnode/fixed_backend.hpp"
#include "devnode_fixture.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

TEST(Server, AnswersTheServicesClient) {
  Chain chain;
  auto server = Server::start("127.0.0.1", 0, *chain.backend);
  ASSERT_TRUE(server.ok()) << server.error().text();
  // The server was started with port 0, so port() must report the one actually bound.
  EXPECT_NE((*server)->port(), 0);
  EXPECT_EQ((*server)->endpoint(), "127.0.0.1:" + std::to_string((*server)->port()));
  node::QelClient client(node::makeChannel((*server)->endpoint()));

  auto sent =
      client.SendTransaction(nativeRequest(chain.key(0), chain.key(1), 5, 0), node::blocking);
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  auto height = client.GetMaxBlockHeight({}, node::blocking);
  ASSERT_TRUE(height.ok());
  // Blocks are instant by default: the single transfer is already in block 1 when its call
  // returns.
  EXPECT_EQ(height->max_height(), 1u);

  // The same transfer again, nonce 0 included. The ledger's refusal must reach the client with its
  // code and its text.
  auto refused =
      client.SendTransaction(nativeRequest(chain.key(0), chain.key(1), 5, 0), node::blocking);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(),
            "rpc error: code = FailedPrecondition desc = nonce too low: expected 1, got 0");
  auto unoffered = client.GetLogs({}, node::blocking);
  ASSERT_FALSE(unoffered.ok());
  EXPECT_EQ(
      unoffered.error().text(),
      "rpc error: code = Unimplemented desc = GetLogs is not offered by the development node");

  // A second server on a taken port must fail to start. gRPC can share a port between servers, and
  // then callers would be spread over both without notice.
  EXPECT_FALSE(Server::start("127.0.0.1", (*server)->port(), *chain.backend).ok());
}

// Every sender sends its transfers in order while others read; in the end
// every transfer is in and the coins add up.
TEST(Server, ManyCallersAtOnce) {
  Chain chain;
  auto server = Server::start("127.0.0.1", 0, *chain.backend);
  ASSERT_TRUE(server.ok());
  node::QelClient client(node::makeChannel((*server)->endpoint()));
  constexpr int kPerSender = 15;
  std::atomic<int> failures = 0;
  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  // The four accounts form a ring, 0 to 1, 1 to 2, 2 to 3 and 3 to 0. Each thread owns one sending
  // account, so its nonces 0 to 14 arrive in order without any locking between threads.
  for (std::size_t sender = 0; sender < 4; ++sender) {
    threads.emplace_back([&, sender] {
      const DevKey& from = chain.key(sender);
      const DevKey& to = chain.key((sender + 1) % 4);
      for (int n = 0; n < kPerSender; ++n) {
        if (!client.SendTransaction(nativeRequest(from, to, 1000, n), node::blocking).ok())
          ++failures;
      }
    });
  }
  std::thread reader([&] {
    while (!done) {
      ::message::req_block_by_number request;
      // The height just reported is asked for at once, so a ledger that announced a height before
      // its block could be read would fail here.
      request.set_height(client.GetMaxBlockHeight({}, node::blocking)->max_height());
      auto block = client.GetBlockByNum(request, node::blocking);
      if (!block.ok() || !node::blockFromResponse(*block).ok()) ++failures;
    }
  });
  // The senders are joined before the reader is told to stop, so reads overlap the writes for the
  // whole run.
  for (auto& thread : threads) thread.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  // One block per transfer: 4 * 15 = 60.
  EXPECT_EQ(chain.ledger->height(), 4u * kPerSender);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chain.nonce(text(chain.key(i))), static_cast<std::uint64_t>(kPerSender));
    // Each sends as much as it receives, and pays its fees.
    EXPECT_EQ(chain.balance(text(chain.key(i))), kBalance - kPerSender * kFee);
    // Each account is left with 10^14 - 15 * 441,000,000 = 99,993,385,000,000 units.
    total += chain.balance(text(chain.key(i)));
  }
  // The 1000 units per transfer cancel out around the ring, so only the 60 fees leave the four
  // accounts.
  EXPECT_EQ(total, 4 * kBalance - 4 * kPerSender * kFee);
}

TEST(FixedBackend, AnswersAtOnceAndAppliesNothing) {
  const Genesis genesis = makeSmallGenesis();
  auto backend = FixedBackend::make(genesis);
  ASSERT_TRUE(backend.ok()) << backend.error().text();

  // A transfer with a nonce the chain would refuse is parsed and answered.
  const auto request = nativeRequest(genesis.keys[0], genesis.keys[1], 5, 99);
  ::message::res_transaction reply;
  ASSERT_TRUE(backend->SendTransaction(request, &reply).ok());
  // The hash is that of the transaction just sent, so the request really is parsed and not met
  // with a canned reply.
  EXPECT_EQ(reply.hash(), node::signedTransactionFromRequest(request)->HashToString());
  auto broken = request;
  broken.set_sign("");
  EXPECT_EQ(backend->SendTransaction(broken, &reply).error_code(),
            grpc::StatusCode::INVALID_ARGUMENT);

  ::message::res_getAvailableBalance balance;
  // An empty request is enough here, because the answer does not depend on what is asked.
  ASSERT_TRUE(backend->GetAvailableBalance({}, &balance).ok());
  EXPECT_EQ(balance.availablebalance(), kBalance);
  ::message::resp_tx_by_hash tx;
  ASSERT_TRUE(backend->GetTxByHash({}, &tx).ok());
  auto record = node::finishedTransactionFromResponse(tx);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->From, genesis.keys[0].address);
  ::message::resp_block block;
  ASSERT_TRUE(backend->GetBlockByNum({}, &block).ok());
  auto read = node::blockFromResponse(block);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->Transactions.size(), 1u);
  // The fixed answers agree with each other: the block's only transaction is the one that the
  // lookup by hash returns.
  EXPECT_EQ(read->Transactions[0], *record);
  ::message::res_call_contract call;
  ASSERT_TRUE(backend->CallSmartContract({}, &call).ok());
  EXPECT_EQ(call.result(), word(tokens(1000)));
}

}  // namespace
}  // namespace qel::devnode
