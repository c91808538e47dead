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
#include "support/blocking_rpcs.hpp"

namespace qel::devnode {
namespace {

namespace blocking = qel::test::blocking;

using namespace testing;

// The steps build on each other: the first transfer uses up nonce 0 and makes block 1, and the
// later refusals are checked against that state through the same client, so both replies and
// errors cross a real gRPC channel.
TEST(Server, AnswersTheServicesClient) {
  Chain chain;
  // Port 0 lets the system pick a free port, so the test cannot collide with another process. The
  // port and endpoint read back must then name the port really bound, since the client connects to
  // that text.
  auto server = Server::start("127.0.0.1", 0, *chain.backend);
  ASSERT_TRUE(server.ok()) << server.error().text();
  EXPECT_NE((*server)->port(), 0);
  EXPECT_EQ((*server)->endpoint(), "127.0.0.1:" + std::to_string((*server)->port()));
  node::QelClient client(node::makeChannel((*server)->endpoint()));

  // With the default options a transfer is sealed in a block of its own at once. The genesis block
  // is height 0, so the height is 1 after this call without any mining.
  auto sent = blocking::SendTransaction(client, nativeRequest(chain.key(0), chain.key(1), 5, 0));
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  auto height = blocking::GetMaxBlockHeight(client, {});
  ASSERT_TRUE(height.ok());
  EXPECT_EQ(height->max_height(), 1u);

  // The same request again: its nonce 0 is now spent and the chain expects 1. The exact text pins
  // both the status code and the message as the client renders them.
  auto refused = blocking::SendTransaction(client, nativeRequest(chain.key(0), chain.key(1), 5, 0));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(),
            "rpc error: code = FailedPrecondition desc = nonce too low: expected 1, got 0");
  auto unoffered = blocking::GetLogs(client, {});
  ASSERT_FALSE(unoffered.ok());
  EXPECT_EQ(
      unoffered.error().text(),
      "rpc error: code = Unimplemented desc = GetLogs is not offered by the development node");

  // The first server is still alive here and holds the port. gRPC by default lets servers share a
  // port on Linux, so this refusal does not come by itself.
  EXPECT_FALSE(Server::start("127.0.0.1", (*server)->port(), *chain.backend).ok());
}

// Every sender sends its transfers in order while others read; in the end
// every transfer is in and the coins add up.
TEST(Server, ManyCallersAtOnce) {
  // Declared before the server that is given its backend, so it is destroyed after that server.
  Chain chain;
  auto server = Server::start("127.0.0.1", 0, *chain.backend);
  ASSERT_TRUE(server.ok());
  node::QelClient client(node::makeChannel((*server)->endpoint()));
  constexpr int kPerSender = 15;
  std::atomic<int> failures = 0;
  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  for (std::size_t sender = 0; sender < 4; ++sender) {
    // The sender index is captured by value because the loop changes it while the threads run. The
    // recipients form a ring, 0 to 1 to 2 to 3 to 0, so each account gets back what it sends.
    threads.emplace_back([&, sender] {
      const DevKey& from = chain.key(sender);
      const DevKey& to = chain.key((sender + 1) % 4);
      for (int n = 0; n < kPerSender; ++n) {
        // Each call waits for its reply before the next nonce is used, and a key belongs to one
        // thread only, so nonces 0 to 14 arrive in order and any refusal is a real failure.
        if (!blocking::SendTransaction(client, nativeRequest(from, to, 1000, n)).ok()) ++failures;
      }
    });
  }
  std::thread reader([&] {
    while (!done) {
      ::message::req_block_by_number request;
      request.set_height(blocking::GetMaxBlockHeight(client, {})->max_height());
      // A height that has been reported must already have a readable block, even while senders are
      // adding more.
      auto block = blocking::GetBlockByNum(client, request);
      if (!block.ok() || !node::blockFromResponse(*block).ok()) ++failures;
    }
  });
  // The order matters: the reader loops until the flag is set, so joining it before that would
  // hang, and setting the flag before the senders finish would end the reads too early.
  for (auto& thread : threads) thread.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  // One block per transfer, however the calls interleave: 4 senders times 15 gives height 60.
  EXPECT_EQ(chain.ledger->height(), 4u * kPerSender);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chain.nonce(text(chain.key(i))), static_cast<std::uint64_t>(kPerSender));
    // Each sends as much as it receives, and pays its fees.
    EXPECT_EQ(chain.balance(text(chain.key(i))), kBalance - kPerSender * kFee);
    total += chain.balance(text(chain.key(i)));
  }
  // The transfers cancel out, so the four accounts together lose exactly 60 fees. A lost or
  // doubled update would show here or in the checks per account.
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
  // The hash is worked out from the request itself, unlike the answers below, which come back for
  // empty requests.
  EXPECT_EQ(reply.hash(), node::signedTransactionFromRequest(request)->HashToString());
  auto broken = request;
  broken.set_sign("");
  EXPECT_EQ(backend->SendTransaction(broken, &reply).error_code(),
            grpc::StatusCode::INVALID_ARGUMENT);

  ::message::res_getAvailableBalance balance;
  ASSERT_TRUE(backend->GetAvailableBalance({}, &balance).ok());
  // Still the full starting balance, although a transfer was accepted above: nothing was applied.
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
  // The fixed answers agree with each other: the transaction looked up by hash is the very one the
  // fixed block holds.
  EXPECT_EQ(read->Transactions[0], *record);
  ::message::res_call_contract call;
  ASSERT_TRUE(backend->CallSmartContract({}, &call).ok());
  EXPECT_EQ(call.result(), word(tokens(1000)));
}

// Which rpcs each backend answers is the dev node column of the rpc table:
// the others answer UNIMPLEMENTED with the rpc's name, the answered ones
// anything else (an empty request may well be refused).
TEST(Backends, AnswerTheRpcsTheTableMarksForThem) {
  Chain chain;
  const Genesis genesis = makeSmallGenesis();
  auto fixed = FixedBackend::make(genesis);
  ASSERT_TRUE(fixed.ok()) << fixed.error().text();
  const auto unimplemented = [](const grpc::Status& status, std::string_view rpc) {
    // Compares two truths, so the code and the text must come together or not at all.
    // UNIMPLEMENTED with another message fails, and so does this message under another code.
    EXPECT_EQ(
        status.error_code() == grpc::StatusCode::UNIMPLEMENTED,
        status.error_message() == std::string(rpc) + " is not offered by the development node");
    return status.error_code() == grpc::StatusCode::UNIMPLEMENTED;
  };
  // The views point at string literals made by the macro, which outlive both lists.
  std::vector<std::string_view> byChain, byFixed;
// Expanded once per row of the rpc table, with the name serving as both the method called and the
// text recorded; further columns are ignored. A new row is thus asked of both backends without
// touching this test, but the lists below must change if either answers it.
#define QEL_ASK_BOTH(Name, Req, Resp, ...)                                                         \
  {                                                                                                \
    ::message::Resp response;                                                                      \
    if (!unimplemented(chain.backend->Name(::message::Req(), &response), #Name))                   \
      byChain.push_back(#Name);                                                                    \
    if (!unimplemented(fixed->Name(::message::Req(), &response), #Name)) byFixed.push_back(#Name); \
  }
  QEL_NODE_RPCS(QEL_ASK_BOTH)
#undef QEL_ASK_BOTH
  const std::vector<std::string_view> wallet = {"GetBalance",
                                                "SendTransaction",
                                                "GetBlockByNum",
                                                "GetTxByHash",
                                                "GetAddressNonceAt",
                                                "GetMaxBlockHeight",
                                                "SendEthSignedRawTransaction",
                                                "CallSmartContract",
                                                "GetAvailableBalance"};
  // Vector equality also compares order, so the names must stand in table order.
  EXPECT_EQ(byFixed, wallet);
  // The chain answers the nine above and three more: GetBlockByHash, GetETHAddress and
  // GetQELAddress.
  EXPECT_EQ(byChain, (std::vector<std::string_view>{
                         "GetBalance", "SendTransaction", "GetBlockByNum", "GetTxByHash",
                         "GetAddressNonceAt", "GetBlockByHash", "GetMaxBlockHeight",
                         "GetETHAddress", "GetQELAddress", "SendEthSignedRawTransaction",
                         "CallSmartContract", "GetAvailableBalance"}));
}

}  // namespace
}  // namespace qel::devnode
