// The HTTP/2 node client against the in-process gRPC server: the same calls
// as the gRPC client, the same answers and the same error texts.
#include <gtest/gtest.h>

#include "support/blocking_rpcs.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "h2_fixture.hpp"
#include "node/status_text.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

namespace {

using qel::Result;
using qel::node::QelClient;
using qel::test::FakeNode;
namespace rpc = qel::node::rpc;
using namespace std::chrono_literals;

message::res_max_blockHeight height(std::uint64_t value) {
  message::res_max_blockHeight reply;
  reply.set_max_height(value);
  return reply;
}

// The node is declared first because both clients take its target in their initialisers, and
// members are destroyed in reverse order, so the clients go before the server they talk to.
class H2ClientTest : public ::testing::Test {
 protected:
  FakeNode node;
  QelClient h2{qel::test::h2Transport(node.target())};
  QelClient grpc{qel::node::makeChannel(node.target(), qel::test::quickReconnect())};
};

TEST_F(H2ClientTest, EveryRpcGoesToItsOwnMethodWithItsRequest) {
  qel::test::expectEachRpcCallsItsOwn(h2, node);
  node.on<rpc::SendTransaction>([](const message::req_transaction& request) {
    message::res_transaction reply;
    reply.set_hash("hash of " + request.from() + " " + std::to_string(request.nonce()));
    return reply;
  });
  message::req_transaction request;
  request.set_from("Qel0aa");
  // This is 2^64 - 1, the largest unsigned 64-bit value. A detour through a signed or
  // floating-point type would change the digits echoed in the hash.
  request.set_nonce(18446744073709551615u);
  // The length is given because the bytes start with a NUL; built from the literal alone, the
  // string would be empty.
  request.set_sign(std::string("\x00\x01\xff", 3));
  auto sent = qel::test::blocking::SendTransaction(h2, request);
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_EQ(sent->hash(), "hash of Qel0aa 18446744073709551615");
  EXPECT_EQ(node.requests<rpc::SendTransaction>().back().sign(), request.sign());
}

// Every way a call fails, once through each client: the texts are the same.
TEST_F(H2ClientTest, FailuresReadTheSameThroughBothClients) {
  struct Case {
    std::string name;
    grpc::Status status;
  };
  std::vector<Case> cases;
  // The loop starts at 1 because code 0 is OK and would not be a failure. The double space in the
  // message shows up any collapsing of blanks.
  for (int code = 1; code <= 16; ++code)
    cases.push_back({"code " + std::to_string(code),
                     grpc::Status(static_cast<grpc::StatusCode>(code), "failed  here")});
  cases.push_back({"empty message", grpc::Status(grpc::StatusCode::INTERNAL, "")});
  // gRPC carries the status message percent-encoded in a trailer, so these bytes match only if the
  // client decodes them. In the next case the literal %41 must stay as it is: decoded once too
  // often it would read "A".
  cases.push_back({"non-ASCII", grpc::Status(grpc::StatusCode::UNAVAILABLE, "节点已断开 ok")});
  cases.push_back({"percent and controls", grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                                        "100% \"bad\"\r\n\tnonce %41")});
  cases.push_back({"long", grpc::Status(grpc::StatusCode::ABORTED, std::string(6000, 'x'))});
  for (const auto& c : cases) {
    // The handler keeps a reference to an element of cases. That holds because both calls block
    // until they end and the vector is not changed during the loop.
    node.on<rpc::GetTxByHash>([&](const message::req_tx_by_hash&) { return c.status; });
    auto viaGrpc = qel::test::blocking::GetTxByHash(grpc, message::req_tx_by_hash());
    auto viaH2 = qel::test::blocking::GetTxByHash(h2, message::req_tx_by_hash());
    ASSERT_FALSE(viaGrpc.ok()) << c.name;
    ASSERT_FALSE(viaH2.ok()) << c.name;
    EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text()) << c.name;
  }
  // No handler: the server's own UNIMPLEMENTED.
  auto viaGrpc = qel::test::blocking::GetLogs(grpc, message::req_logs());
  auto viaH2 = qel::test::blocking::GetLogs(h2, message::req_logs());
  ASSERT_FALSE(viaH2.ok());
  EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text());
}

TEST_F(H2ClientTest, DeadlinesAndBoundsReadTheSameThroughBothClients) {
  node.on<rpc::GetAddressNonceAt>([](const message::req_nonce&) {
    // The handler outlasts the 50 ms deadline set below by 250 ms, so both bounded clients give up
    // before a reply exists.
    std::this_thread::sleep_for(300ms);
    return message::respose_nonce();
  });
  // Twice the 100000-byte receive limit that both bounded clients are given.
  const std::string block(200000, '\x82');
  node.on<rpc::GetBlockByNum>([&](const message::req_block_by_number&) {
    message::resp_block reply;
    reply.set_data(block);
    return reply;
  });
  qel::node::ClientSettings quick;
  // The deadline covers each call of the bounded clients, so the large reply and the last height
  // call must also finish within 50 ms.
  quick.callDeadline = 50ms;
  qel::node::ChannelSettings small = qel::test::quickReconnect();
  small.maxReceiveBytes = 100000;
  QelClient grpcBounded(qel::node::makeChannel(node.target(), small), quick);
  QelClient h2Bounded(qel::test::h2Transport(node.target(), qel::test::quickH2(100000)), quick);

  const auto late = [](const QelClient& client) {
    return qel::test::blocking::GetAddressNonceAt(client, message::req_nonce());
  };
  auto lateGrpc = late(grpcBounded);
  auto lateH2 = late(h2Bounded);
  ASSERT_FALSE(lateH2.ok());
  EXPECT_EQ(lateH2.error().text(), lateGrpc.error().text());
  // Comparing the two clients would also pass if both were wrong in the same way; the literal text
  // rules that out.
  EXPECT_EQ(lateH2.error().text(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");

  const auto large = [](const QelClient& client) {
    return qel::test::blocking::GetBlockByNum(client, message::req_block_by_number());
  };
  auto largeGrpc = large(grpcBounded);
  auto largeH2 = large(h2Bounded);
  ASSERT_FALSE(largeH2.ok());
  EXPECT_EQ(largeH2.error().text(), largeGrpc.error().text());
  // The connection is still good for the next call.
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(9); });
  auto after = qel::test::blocking::GetMaxBlockHeight(h2Bounded, {});
  ASSERT_TRUE(after.ok()) << after.error().text();
  EXPECT_EQ(after->max_height(), 9u);
}

TEST_F(H2ClientTest, ACancelledCallEndsAtTheStopAsTheGrpcClientsDoes) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // The shared future is copied into the handler, which can outlive this test body's locals
  // because the node belongs to the fixture. The wait is bounded so that a handler cannot hold the
  // server for good.
  node.on<rpc::GetTxByHash>([released](const message::req_tx_by_hash&) {
    released.wait_for(10s);
    return message::resp_tx_by_hash();
  });
  std::vector<std::string> texts;
  // Each pass adds two texts, so indices 0 and 1 are gRPC's stopped and early calls, and 2 and 3
  // are those of HTTP/2.
  for (const QelClient* client : {&grpc, &h2}) {
    std::stop_source gone;
    const QelClient bound = client->cancelledBy(gone.get_token());
    // The task uses bound by reference. If an assertion leaves the loop early, the future from
    // std::async waits for the task in its destructor, before bound is destroyed.
    auto result = std::async(std::launch::async, [&] {
      return qel::test::blocking::GetTxByHash(bound, message::req_tx_by_hash());
    });
    // Gives the call time to reach the handler, so that the stop meets a call under way.
    std::this_thread::sleep_for(100ms);
    gone.request_stop();
    // The handler holds its reply for up to 10 s, so a result within 5 s comes from the stop and
    // not from the node.
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    auto ended = result.get();
    ASSERT_FALSE(ended.ok());
    texts.push_back(ended.error().text());
    // Stopped before the call: it ends at once and never reaches the node.
    const std::size_t seen = node.calls().size();
    auto early = qel::test::blocking::GetTxByHash(bound, message::req_tx_by_hash());
    ASSERT_FALSE(early.ok());
    texts.push_back(early.error().text());
    EXPECT_EQ(node.calls().size(), seen);
  }
  // Lets handlers still waiting return now, instead of holding up the node's teardown until their
  // 10 s run out.
  release.set_value();
  EXPECT_EQ(texts[2], texts[0]);
  EXPECT_EQ(texts[3], texts[1]);
}

TEST_F(H2ClientTest, ANodeThatIsDownIsUnavailableAndTheCauseIsNamed) {
  node.stop();
  auto viaGrpc = qel::test::blocking::GetMaxBlockHeight(grpc, {});
  auto viaH2 = qel::test::blocking::GetMaxBlockHeight(h2, {});
  ASSERT_FALSE(viaGrpc.ok());
  ASSERT_FALSE(viaH2.ok());
  EXPECT_TRUE(viaH2.error().text().starts_with("rpc error: code = Unavailable desc = "))
      << viaH2.error().text();
  EXPECT_NE(viaH2.error().text().find("refused"), std::string::npos) << viaH2.error().text();

  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(5); });
  // The client keeps the target it was built with, so the node has to come back at the same
  // address.
  ASSERT_TRUE(node.start());
  // No retries: the caller asks again until the connection is back.
  for (int i = 0; i < 500; ++i) {
    auto result = qel::test::blocking::GetMaxBlockHeight(h2, {});
    if (result.ok()) {
      EXPECT_EQ(result->max_height(), 5u);
      return;
    }
    // 500 pauses of 20 ms give about 10 s, many times the 100 ms maximum reconnect backoff of
    // quickH2().
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the client did not reconnect";
}

TEST_F(H2ClientTest, LargeRepliesComeWhole) {
  // 12 MiB is above gRPC's usual 4 MiB receive limit but below the 64 MiB that quickH2() allows.
  std::string data(12 * 1024 * 1024, '\0');
  // The bytes run 0, 138, 25 and so on, repeating every 251. A default HTTP/2 frame of 16384 bytes
  // is not a multiple of 251, so a lost or swapped frame shifts the pattern and the comparison
  // fails.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7919 % 251);
  node.on<rpc::GetBlockByNum>([&](const message::req_block_by_number&) {
    message::resp_block reply;
    reply.set_data(data);
    return reply;
  });
  qel::test::LoopThread loop;
  // Several at once on one connection, each whole.
  auto results = loop.run([&]() -> boost::asio::awaitable<std::vector<bool>> {
    std::vector<bool> whole;
    for (int i = 0; i < 3; ++i) {
      auto block = co_await h2.GetBlockByNum(message::req_block_by_number());
      whole.push_back(block.ok() && block->data() == data);
    }
    co_return whole;
  }());
  EXPECT_EQ(results, std::vector<bool>({true, true, true}));
}

// A coroutine on a loop run by its own thread calls over that loop's own
// connection, and resumes on that thread.
TEST_F(H2ClientTest, EachLoopHasItsOwnConnectionAndResumesOnItsThread) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(11); });
  qel::test::LoopThread first;
  qel::test::LoopThread second;
  // Each loop is visited twice, so the second visit has to find the connection left by the first;
  // otherwise the node would see more than two peers.
  for (qel::test::LoopThread* loop : {&first, &second, &first, &second}) {
    // The coroutine reaches its captures through the lambda object, a temporary that lives until
    // the end of this statement. That suffices because run() waits for the result.
    const auto threadId = loop->run([&]() -> boost::asio::awaitable<std::thread::id> {
      for (int i = 0; i < 5; ++i) {
        auto answer = co_await h2.GetMaxBlockHeight({});
        EXPECT_TRUE(answer.ok() && answer->max_height() == 11u);
      }
      co_return std::this_thread::get_id();
    }());
    EXPECT_EQ(threadId, loop->id());
  }
  EXPECT_EQ(node.peers().size(), 2u);
}

// With fewer connections per node than loops, the loops prepared first own
// them and the others send through them: every coroutine still resumes on
// its own thread with its own answer, over just that many connections.
TEST_F(H2ClientTest, LoopsBeyondTheConnectionCountShareTheFirstLoopsConnections) {
  node.on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) { return height(7); });
  auto options = qel::test::quickH2();
  options.connectionsPerNode = 2;
  const QelClient shared{qel::test::h2Transport(node.target(), options)};
  // Each thread holds a pointer to its LoopThread, so the objects must keep their addresses as the
  // vector grows. Declared after shared, the loops are also joined before that client is
  // destroyed.
  std::vector<std::unique_ptr<qel::test::LoopThread>> loops;
  for (int i = 0; i < 5; ++i) {
    loops.push_back(std::make_unique<qel::test::LoopThread>());
    std::promise<void> prepared;
    // Posted so that the preparation runs on the loop's own thread.
    boost::asio::post(loops.back()->loop(), [&] {
      shared.prepareLoop(loops.back()->loop());
      prepared.set_value();
    });
    // Waiting here fixes the order in which loops are prepared, and keeps prepared and
    // loops.back() valid for the posted handler.
    prepared.get_future().get();
  }
  for (auto& loop : loops) {
    const auto threadId = loop->run([&]() -> boost::asio::awaitable<std::thread::id> {
      for (int i = 0; i < 5; ++i) {
        auto answer = co_await shared.GetMaxBlockHeight({});
        EXPECT_TRUE(answer.ok() && answer->max_height() == 7u);
        // Checked after each await, since a reply for one of the later three loops arrives over a
        // connection that another loop owns and must be handed back.
        EXPECT_EQ(std::this_thread::get_id(), loop->id());
      }
      co_return std::this_thread::get_id();
    }());
    EXPECT_EQ(threadId, loop->id());
  }
  EXPECT_EQ(node.peers().size(), 2u);
}

// Many calls from two loops while the node goes down and comes back: every
// answer is the one asked for, every failure a failure, and calls succeed
// again once the node is back.
TEST_F(H2ClientTest, ARestartUnderLoadGivesNoWrongAnswer) {
  node.on<rpc::GetAddressNonceAt>([](const message::req_nonce& request) {
    message::respose_nonce reply;
    // Echoing the address lets a worker recognise its own answer: one that asked for 2000000 and
    // receives 3000000 counts it as wrong.
    reply.set_nonce(std::stoull(request.address()));
    return reply;
  });
  // Declared before the loads so that it is destroyed after them: a load's destructor waits for
  // its workers, and they need a running loop to finish.
  qel::test::LoopThread loops[2];
  qel::test::NonceLoad first(loops[0], h2, 8);
  qel::test::NonceLoad second(loops[1], h2, 8);
  std::this_thread::sleep_for(300ms);
  node.stop();
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(node.start());
  // Taken after the restart. Each load then waits for 50 more answers, so with 400 here the final
  // sum must reach 500.
  const int before = first.answered + second.answered;
  first.waitForAnswers(first.answered, 50, 3s);
  second.waitForAnswers(second.answered, 50, 3s);
  // Both loads are stopped before the sums are read, so the counters no longer move between the
  // checks.
  first.stop();
  second.stop();
  EXPECT_EQ(first.wrong + second.wrong, 0);
  // Shows that the load really met the outage; without a failure the other checks would prove
  // little.
  EXPECT_GT(first.failed + second.failed, 0);
  EXPECT_GE(first.answered + second.answered, before + 100);
}

}  // namespace

namespace {

// A node that takes the connection and never says a word: a call without
// a deadline still ends, once the keepalive PING goes unanswered.
TEST(H2ClientSilentNode, AnUnansweredKeepalivePingEndsTheCallsOnTheConnection) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  // Holds the accepted sockets open. Dropping one would close its connection and end the call for
  // that reason instead of the missing PING answer.
  std::vector<boost::asio::ip::tcp::socket> taken;
  // Each accepted connection queues the next accept, and an error ends the chain. The handlers
  // refer to this function object, so it must outlive the server thread.
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](boost::system::error_code error, boost::asio::ip::tcp::socket s) {
      if (error) return;
      taken.push_back(std::move(s));
      accept();
    });
  };
  // The first accept is queued before the thread starts, because run_for() returns at once when
  // the context has no work.
  accept();
  std::thread server([&] { io.run_for(std::chrono::seconds(10)); });

  qel::node::H2Options options = qel::test::quickH2();
  options.keepaliveTime = 100ms;
  options.keepaliveTimeout = 200ms;
  // The acceptor was bound to port 0, so the system chose the port and it has to be read back.
  const std::string target = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  QelClient client(qel::test::h2Transport(target, options));
  const auto started = std::chrono::steady_clock::now();
  auto result = qel::test::blocking::GetMaxBlockHeight(client, {});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(),
            "rpc error: code = Unavailable desc = the node did not answer a keepalive PING within "
            "200 ms");
  // The keepalive settings add up to 300 ms. The 5 s bound leaves room for a slow machine and
  // stays below the server's 10 s run, so the server's end cannot be what finished the call.
  EXPECT_LT(took, 5s);
  boost::asio::post(io, [&] {
    acceptor.close();
    taken.clear();
  });
  io.stop();
  server.join();
}

}  // namespace
