// The node client against the in-process fake node.
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "node_fixture.hpp"
#include "support/blocking_rpcs.hpp"

namespace {

namespace blocking = qel::test::blocking;

using qel::Result;
using qel::node::QelClient;
using qel::test::FakeNode;
namespace rpc = qel::node::rpc;

// Each test gets a fresh node and client, so handlers and recorded calls do not carry over from
// one test to the next. The member order matters: `client` is built from node.target(), so `node`
// must be declared first, and it is then also destroyed last.
class ClientTest : public ::testing::Test {
 protected:
  FakeNode node;
  QelClient client{qel::node::makeChannel(node.target(), qel::test::quickReconnect())};
};

message::res_max_blockHeight height(std::uint64_t value) {
  message::res_max_blockHeight reply;
  reply.set_max_height(value);
  return reply;
}

TEST_F(ClientTest, CoroutineGetsTheResponse) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(42); });
  auto result = qel::test::runCoroutine(
      [this]() -> boost::asio::awaitable<Result<message::res_max_blockHeight>> {
        co_return co_await client.GetMaxBlockHeight(message::req_max_blockHeight());
      }());
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->max_height(), 42u);
  // The list must match as a whole, so a repeated call or an extra rpc from the client would fail
  // here too.
  EXPECT_EQ(node.calls(), std::vector<std::string>{"GetMaxBlockHeight"});
}

TEST_F(ClientTest, RequestArrivesAsSent) {
  node.on<rpc::SendTransaction>([](const message::req_transaction& request) {
    message::res_transaction reply;
    reply.set_hash("hash of " + request.from());
    return reply;
  });
  message::req_transaction request;
  request.set_from("Qel0aa");
  request.set_to("Qel0bb");
  request.set_amount(150000000000);
  // The largest unsigned 64-bit value, 2^64 - 1: a path that took the nonce through a signed
  // integer or a double would change it.
  request.set_nonce(18446744073709551615u);
  // The length is given because the first byte is zero: built from the literal alone, the string
  // would end there and be empty.
  request.set_sign(std::string("\x00\x01\xff", 3));
  request.set_gaslimit(21000);
  request.set_gasfeecap(21000);
  request.set_gasprice(21000);

  auto result = blocking::SendTransaction(client, request);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->hash(), "hash of Qel0aa");
  auto received = node.requests<rpc::SendTransaction>();
  ASSERT_EQ(received.size(), 1u);
  // Compares whole messages, so it covers each field set above and also shows a field that the
  // client filled in by itself.
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(received[0], request));
}

TEST_F(ClientTest, ErrorStatusBecomesTheErrorText) {
  struct Case {
    grpc::Status status;
    std::string text;
  };
  // The code appears in its CamelCase name and the message follows unchanged. The double space in
  // "bad nonce  here" must survive, and an empty message still leaves the space after "desc =".
  const std::vector<Case> cases = {
      {grpc::Status(grpc::StatusCode::NOT_FOUND, "no such block"),
       "rpc error: code = NotFound desc = no such block"},
      {grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "bad nonce  here"),
       "rpc error: code = InvalidArgument desc = bad nonce  here"},
      {grpc::Status(grpc::StatusCode::INTERNAL, ""), "rpc error: code = Internal desc = "},
  };
  for (const auto& c : cases) {
    // Each round puts its own handler in place of the last. It holds `c` by reference, which works
    // because the blocking call ends within the same round.
    node.on<rpc::GetBlockByNum>([&](const message::req_block_by_number&) { return c.status; });
    message::req_block_by_number request;
    request.set_height(7);
    auto result = blocking::GetBlockByNum(client, request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), c.text);
  }
}

TEST_F(ClientTest, RpcWithoutHandlerIsUnimplemented) {
  auto result = blocking::GetCode(client, message::req_evm_getcode());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(),
            "rpc error: code = Unimplemented desc = method GetCode not implemented");
}

// Every operation of the client reaches the rpc of its name.
TEST_F(ClientTest, EveryOperationCallsItsOwnRpc) {
  qel::test::expectEachRpcCallsItsOwn(client, node);
}

TEST_F(ClientTest, NodeDownIsUnavailable) {
  node.stop();
  auto result = blocking::GetAddressNonceAt(client, message::req_nonce());
  ASSERT_FALSE(result.ok());
  // rfind with position 0 finds the prefix only at the very start, so this is a "starts with"
  // check. What follows "desc = " is gRPC's own wording and is shown only when the check fails.
  EXPECT_EQ(result.error().text().rfind("rpc error: code = Unavailable desc = ", 0), 0u)
      << result.error().text();
}

TEST_F(ClientTest, CallsSucceedAgainOnceTheNodeIsBack) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(5); });
  // Brings the connection up first, so the failure after stop() is that of a lost connection and
  // not of one never made.
  ASSERT_TRUE(blocking::GetMaxBlockHeight(client, {}).ok());
  node.stop();
  EXPECT_FALSE(blocking::GetMaxBlockHeight(client, {}).ok());
  // The client keeps the channel it was built with, so the node has to come back under the same
  // target. The handler is not set again either: the 5 expected below relies on it lasting through
  // the restart.
  ASSERT_TRUE(node.start());
  // The client does not retry; the caller asks again until the channel is up.
  for (;;) {
    auto result = blocking::GetMaxBlockHeight(client, {});
    if (result.ok()) {
      EXPECT_EQ(result->max_height(), 5u);
      break;
    }
    // While the channel waits before its next connection attempt, calls can fail at once; the
    // pause keeps the loop from spinning through them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A client may go as soon as its last call has answered: the channel must
// not be let go on the gRPC thread that ran the completion.
TEST_F(ClientTest, ClientMayGoRightAfterItsLastCall) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(3); });
  // Whether the completion is still running when the client goes is a matter of timing, so a
  // single round could pass by luck. Each round makes and drops a client of its own.
  for (int i = 0; i < 60; ++i) {
    QelClient shortLived(qel::node::makeChannel(node.target()));
    ASSERT_TRUE(blocking::GetMaxBlockHeight(shortLived, {}).ok());
  }
}

// A large block comes whole, far beyond gRPC's default bound of 4 MiB on
// a reply; a reply beyond the channel's own bound fails the call.
TEST_F(ClientTest, ReplySizeIsBoundedByTheChannel) {
  // 12 MiB is three times gRPC's default bound and twelve times the 1 MiB set for `bounded` below.
  const std::string data(12 * 1024 * 1024, '\x82');
  node.on<rpc::GetBlockByNum>([&](const message::req_block_by_number&) {
    message::resp_block reply;
    reply.set_data(data);
    return reply;
  });
  auto whole = blocking::GetBlockByNum(client, message::req_block_by_number());
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole->data().size(), data.size());

  qel::node::ChannelSettings small = qel::test::quickReconnect();
  small.maxReceiveBytes = 1024 * 1024;
  // Same node, same handler, same reply: only the receiving channel differs, so the refusal must
  // come from its bound and not from the node.
  QelClient bounded(qel::node::makeChannel(node.target(), small));
  auto refused = blocking::GetBlockByNum(bounded, message::req_block_by_number());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text().rfind("rpc error: code = ResourceExhausted desc = ", 0), 0u)
      << refused.error().text();
}

// A call still out when its client goes ends as usual: the client may go
// at any time, and its calls answer their callbacks afterwards.
TEST_F(ClientTest, CallOutlivesItsClient) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.on<rpc::GetMaxBlockHeight>([released](const message::req_max_blockHeight&) {
    released.wait();
    return height(9);
  });
  std::promise<Result<message::res_max_blockHeight>> answered;
  {
    QelClient shortLived(qel::node::makeChannel(node.target()));
    shortLived.GetMaxBlockHeight({}, [&](Result<message::res_max_blockHeight> result) {
      answered.set_value(std::move(result));
    });
  }
  // Released only after the block has destroyed the client. Set any earlier, the call could end
  // while the client was still there, and the test would show nothing.
  release.set_value();
  // Waits for the callback, which writes to `answered` by reference; leaving the test before that
  // would let it write to a promise that is gone.
  auto result = answered.get_future().get();
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->max_height(), 9u);
}

TEST_F(ClientTest, CallbackFormOutlivesTheCallersRequest) {
  node.on<rpc::GetAvailableBalance>([](const message::req_getAvailableBalance& request) {
    message::res_getAvailableBalance reply;
    // Answers with the length of the address, so the reply shows whether the request arrived
    // intact: "Qel0123456789" has 13 characters, the value expected at the end.
    reply.set_availablebalance(request.address().size());
    return reply;
  });
  std::promise<Result<message::res_getAvailableBalance>> promise;
  {
    // Lives only to the end of this block, while the call may still be out, so the client must not
    // depend on the caller's object after the callback form returns.
    message::req_getAvailableBalance request;
    request.set_address("Qel0123456789");
    client.GetAvailableBalance(request, [&](Result<message::res_getAvailableBalance> result) {
      promise.set_value(std::move(result));
    });
  }
  auto result = promise.get_future().get();
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->availablebalance(), 13u);
}

// Calls started from one thread are all out at the same time: the node
// answers none of them before it has seen every one.
TEST_F(ClientTest, ManyConcurrentCallsFromOneThread) {
  constexpr int kHeld = 48;
  constexpr int kTotal = 600;
  // The first 48 handlers wait here for one another. If the client sent a call only after the
  // previous one was answered, the first would wait forever and the test would hang instead of
  // failing.
  std::latch allArrived(kHeld);
  node.on<rpc::GetAddressNonceAt>([&](const message::req_nonce& request) {
    const auto index = std::stoull(request.address());
    if (index < kHeld) allArrived.arrive_and_wait();
    message::respose_nonce reply;
    // Three times the index ties a reply to its request: call 7 must get 21, so replies handed to
    // the wrong coroutine are counted as wrong.
    reply.set_nonce(index * 3);
    return reply;
  });

  boost::asio::io_context io;
  const auto ioThread = std::this_thread::get_id();
  int finished = 0;
  int wrong = 0;
  for (int i = 0; i < kTotal; ++i) {
    // This only queues the coroutine on `io`; its call goes out once io.run() starts below, on
    // this same thread.
    boost::asio::co_spawn(
        io,
        [&, i]() -> boost::asio::awaitable<void> {
          message::req_nonce request;
          request.set_address(std::to_string(i));
          auto result = co_await client.GetAddressNonceAt(request);
          // Checks both where the coroutine resumed and what it got. The plain int counters rely
          // on the same rule: with each coroutine resuming on the one io thread, they need no
          // lock.
          if (!io.get_executor().running_in_this_thread() ||
              std::this_thread::get_id() != ioThread || !result.ok() ||
              result->nonce() != static_cast<std::uint64_t>(i) * 3) {
            ++wrong;
          }
          ++finished;
        },
        boost::asio::detached);
  }
  // Returns when no work is left, and a suspended coroutine counts as work. The check of
  // `finished` would show one that was dropped.
  io.run();
  EXPECT_EQ(finished, kTotal);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(node.requests<rpc::GetAddressNonceAt>().size(), static_cast<std::size_t>(kTotal));
}

// The coroutine resumes on its own executor even when the io_context runs
// on a thread other than the one that made the client.
TEST_F(ClientTest, CoroutineResumesOnItsExecutor) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(1); });
  boost::asio::io_context io;
  std::thread::id before, after;
  bool onExecutor = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        before = std::this_thread::get_id();
        auto result = co_await client.GetMaxBlockHeight({});
        after = std::this_thread::get_id();
        onExecutor = io.get_executor().running_in_this_thread();
        EXPECT_TRUE(result.ok());
      },
      boost::asio::detached);
  // Started after co_spawn, because run() on an io_context without work returns at once.
  std::thread runner([&] { io.run(); });
  // The join puts the writes to `before`, `after` and `onExecutor` ahead of the checks below, so
  // they can be plain variables.
  runner.join();
  EXPECT_EQ(before, after);
  EXPECT_NE(after, std::this_thread::get_id());
  EXPECT_TRUE(onExecutor);
}

TEST_F(ClientTest, OptionalDeadline) {
  std::promise<void> release;
  auto released = release.get_future().share();
  node.on<rpc::GetTxByHash>([released](const message::req_tx_by_hash&) {
    released.wait();
    return message::resp_tx_by_hash();
  });
  // The first setting is the deadline of reading calls, the second that of submitting ones;
  // nullopt sets none. It shares the channels of `client`, so the deadline belongs to the client
  // and not to the channel.
  QelClient hurried(client.channels(), {std::chrono::milliseconds(30), std::nullopt});
  auto result = blocking::GetTxByHash(hurried, message::req_tx_by_hash());
  // The handler is let go only after the result is in, so the call cannot have ended through an
  // answer from the node.
  release.set_value();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text().rfind("rpc error: code = DeadlineExceeded desc = ", 0), 0u)
      << result.error().text();
}

// A transfer keeps no deadline of the reading calls: cut off, its outcome
// would be unknown while the reply says it failed.
TEST_F(ClientTest, ReadingAndSubmittingCallsHaveDeadlinesOfTheirOwn) {
  std::promise<void> release;
  auto released = release.get_future().share();
  node.on<rpc::GetTxByHash>([released](const message::req_tx_by_hash&) {
    released.wait();
    return message::resp_tx_by_hash();
  });
  node.on<rpc::SendTransaction>([released](const message::req_transaction&) {
    // Waits up to 300 ms, ten times the 30 ms deadlines below. A transfer under the reading
    // deadline would thus be cut off, while one without a deadline still gets its answer.
    released.wait_for(std::chrono::milliseconds(300));
    message::res_transaction reply;
    reply.set_hash("h");
    return reply;
  });
  QelClient readsHurried(client.channels(), {std::chrono::milliseconds(30), std::nullopt});
  EXPECT_TRUE(blocking::SendTransaction(readsHurried, message::req_transaction()).ok());
  EXPECT_FALSE(blocking::GetTxByHash(readsHurried, message::req_tx_by_hash()).ok());

  // The settings swapped: now the transfer has the 30 ms, and the same slow handler makes it fail.
  QelClient sendsHurried(client.channels(), {std::nullopt, std::chrono::milliseconds(30)});
  const auto sent = blocking::SendTransaction(sendsHurried, message::req_transaction());
  release.set_value();
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().text().rfind("rpc error: code = DeadlineExceeded desc = ", 0), 0u);
}

// The submitting rpcs get the transfer deadline; the kind column of the
// rpc table says which they are.
TEST(RpcKind, TheRpcsThatHandTheNodeATransaction) {
  std::vector<std::string_view> submitting;
// QEL_NODE_RPCS applies this macro to each row of the rpc table, and the `...` swallows the
// columns not needed here. Names are collected in table order, so reordering the submitting rows
// also changes the expected list.
#define QEL_IF_SUBMITS(Name, ...) \
  if (rpc::Name::kind == qel::node::RpcKind::Submit) submitting.push_back(rpc::Name::name);
  QEL_NODE_RPCS(QEL_IF_SUBMITS)
#undef QEL_IF_SUBMITS
  EXPECT_EQ(submitting, (std::vector<std::string_view>{
                            "SendTransaction", "SendLockTransaction", "SendUnlockTransaction",
                            "CreateToken", "MintToken", "SendToken", "SendEthSignedRawTransaction",
                            "SendSignedPledgeTransaction", "WithdrawToEthaddr"}));
}

// A request whose HTTP client went away ends its node call: the call ends
// at the stop, not when the node answers.
TEST_F(ClientTest, CallsOfABoundClientAreCancelledByItsStop) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Tells the test that the call has reached the node; a stop requested sooner would only repeat
  // the case at the end. A promise takes one value, so this handler can serve a single call, and
  // it is replaced before the last one.
  std::promise<void> arrived;
  node.on<rpc::GetTxByHash>([released, &arrived](const message::req_tx_by_hash&) {
    arrived.set_value();
    released.wait();
    return message::resp_tx_by_hash();
  });
  std::stop_source gone;
  const QelClient bound = client.cancelledBy(gone.get_token());
  // The blocking call needs a thread of its own, as this one has to request the stop while the
  // call is out.
  auto result = std::async(std::launch::async,
                           [&] { return blocking::GetTxByHash(bound, message::req_tx_by_hash()); });
  arrived.get_future().wait();
  gone.request_stop();
  // `release` is still unset, so the call can only be ready here because of the stop. The limit
  // turns a stop without effect into a failure at this line.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto ended = result.get();
  release.set_value();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().text().rfind("rpc error: code = Canceled desc = ", 0), 0u)
      << ended.error().text();

  // A stop requested before the call: it ends at once, the node never sees it.
  const std::size_t seen = node.calls().size();
  // A stop source cannot be reset, so `bound` stays cancelled for good; further calls need a
  // client bound to another token.
  const auto late = blocking::GetTxByHash(bound, message::req_tx_by_hash());
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().text().rfind("rpc error: code = Canceled desc = ", 0), 0u);
  EXPECT_EQ(node.calls().size(), seen);
  // The client it was bound from is not affected.
  node.on<rpc::GetTxByHash>(
      [](const message::req_tx_by_hash&) { return message::resp_tx_by_hash(); });
  EXPECT_TRUE(blocking::GetTxByHash(client, message::req_tx_by_hash()).ok());
}

}  // namespace
