// The observer of a client's calls: told of every call's end, with the rpc
// and the status code, for the client it was made with and for the clients
// made from that one (a request's cancellable and recording copies, those
// that share its nodes or are pinned to one, and clients made beside it
// that take its observer); never for another client.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "node_fixture.hpp"

namespace {

using qel::Result;
using qel::node::QelClient;
using qel::test::FakeNode;
namespace rpc = qel::node::rpc;

using Heard = std::vector<std::pair<std::string, grpc::StatusCode>>;

// What an observer was told, from any thread.
struct Ears {
  std::mutex mutex;
  Heard heard;

  qel::node::CallObserver observer() {
    return [this](std::string_view rpc, grpc::StatusCode code) {
      std::lock_guard lock(mutex);
      heard.emplace_back(rpc, code);
    };
  }
  Heard taken() {
    std::lock_guard lock(mutex);
    return std::exchange(heard, {});
  }
};

// One GetMaxBlockHeight on `client`, to its end.
bool askHeight(const QelClient& client) {
  return qel::test::runCoroutine(
             [&client]() -> boost::asio::awaitable<Result<message::res_max_blockHeight>> {
               co_return co_await client.GetMaxBlockHeight(message::req_max_blockHeight());
             }())
      .ok();
}

class CallObserver : public ::testing::Test {
 protected:
  CallObserver() {
    node.on<rpc::GetMaxBlockHeight>(
        [](const message::req_max_blockHeight&) { return message::res_max_blockHeight(); });
  }
  FakeNode node;
  Ears ears;
};

TEST_F(CallObserver, HearsItsClientAndTheClientsMadeFromIt) {
  const QelClient observed(qel::node::makeChannel(node.target()), {}, ears.observer());
  std::stop_source gone;
  const QelClient cancellable = observed.cancelledBy(gone.get_token());
  qel::node::CallRecord record;
  const QelClient recording(cancellable, record);
  const QelClient beside(observed.channels(), {}, observed.callObserver());
  // Sharing the nodes under other settings (the health checks), and pinned
  // to one node (the watch loop).
  const QelClient sharing(observed, qel::node::ClientSettings{});
  const QelClient pinned(observed, 0, qel::node::ClientSettings{});
  for (const QelClient* client : {&observed, &cancellable, &recording, &beside, &sharing, &pinned})
    EXPECT_TRUE(askHeight(*client));
  const auto failed = qel::test::runCoroutine(
      [&observed]() -> boost::asio::awaitable<Result<message::resp_tx_by_hash>> {
        co_return co_await observed.GetTxByHash(message::req_tx_by_hash());
      }());
  EXPECT_FALSE(failed.ok());  // no handler: UNIMPLEMENTED
  EXPECT_EQ(ears.taken(), (Heard{{"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetMaxBlockHeight", grpc::StatusCode::OK},
                                 {"GetTxByHash", grpc::StatusCode::UNIMPLEMENTED}}));
}

TEST_F(CallObserver, OtherClientsOnTheSameChannelsAreNotHeard) {
  const QelClient observed(qel::node::makeChannel(node.target()), {}, ears.observer());
  const QelClient other(observed.channels());
  EXPECT_TRUE(askHeight(other));
  EXPECT_FALSE(observed.callObserver() == nullptr);
  EXPECT_TRUE(other.callObserver() == nullptr);
  EXPECT_TRUE(ears.taken().empty());
}

// The observer lives as long as the calls that tell it: a client may go
// while its call is out.
TEST_F(CallObserver, IsToldOfACallThatOutlivesItsClient) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.on<rpc::GetMaxBlockHeight>([released](const message::req_max_blockHeight&) {
    released.wait();
    return message::res_max_blockHeight();
  });
  std::promise<bool> answered;
  {
    const QelClient shortLived(qel::node::makeChannel(node.target()), {}, ears.observer());
    shortLived.GetMaxBlockHeight({}, [&answered](Result<message::res_max_blockHeight> result) {
      answered.set_value(result.ok());
    });
  }
  release.set_value();
  EXPECT_TRUE(answered.get_future().get());
  EXPECT_EQ(ears.taken(), (Heard{{"GetMaxBlockHeight", grpc::StatusCode::OK}}));
}

}  // namespace
