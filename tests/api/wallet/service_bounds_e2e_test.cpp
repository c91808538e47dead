// The service's bounds against a crowd, through the real HTTP server and a
// fake node: a paused node sees no more calls at once than the node-call
// bound, and the rest are answered in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using namespace wallet_test;
using namespace std::chrono_literals;

// The service with the two bounds set, on a fake node.
class BoundedService : public WalletServer {
 public:
  BoundedService(std::size_t replyBudget, std::size_t maxCalls)
      : WalletServer("prod", {"HTTPReplyBudgetBytes = " + std::to_string(replyBudget),
                              "NodeMaxConcurrentCalls = " + std::to_string(maxCalls)}) {}
  std::int64_t inFlight() const { return service().router().requestsInFlight()->load(); }
};

// Polls `done` every 10 ms for at most `bound`.
template <class F>
bool eventually(F done, std::chrono::milliseconds bound = 10s) {
  for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms))
    if (done()) return true;
  return done();
}

// A node that holds every GetBlockByNum until resumed, counting the calls
// it holds at once.
struct PausedNode {
  std::mutex mutex;
  std::condition_variable changed;
  bool resumed = false;
  int holding = 0;
  int mostAtOnce = 0;

  message::resp_block hold() {
    std::unique_lock lock(mutex);
    mostAtOnce = std::max(mostAtOnce, ++holding);
    changed.notify_all();
    changed.wait_for(lock, 30s, [&] { return resumed; });
    --holding;
    return message::resp_block();
  }
  int held() {
    std::lock_guard lock(mutex);
    return holding;
  }
  void resume() {
    std::lock_guard lock(mutex);
    resumed = true;
    changed.notify_all();
  }
};

TEST(NodeCallGate, APausedNodeSeesAtMostTheBoundAndTheQueueIsAnsweredInOrder) {
  constexpr int kBound = 3;
  constexpr int kRequests = 9;
  constexpr int kLeaving = 6;  // this one's client goes while it waits in the queue
  BoundedService service(0, kBound);
  PausedNode paused;
  service.node.on<rpc::GetBlockByNum>(
      [&](const message::req_block_by_number&) { return paused.hold(); });

  std::vector<std::unique_ptr<test::TestClient>> clients;
  for (int i = 1; i <= kRequests; ++i) {
    clients.push_back(std::make_unique<test::TestClient>(service.port()));
    clients.back()->send("GET /api/GetTxByBlock?blockNum=" + std::to_string(i) +
                         " HTTP/1.1\r\nHost: t\r\n\r\n");
    // Dispatched (and for those past the bound, queued) before the next.
    ASSERT_TRUE(eventually([&] { return service.inFlight() == i; })) << "request " << i;
  }
  ASSERT_TRUE(eventually([&] { return paused.held() == kBound; }));
  clients[kLeaving - 1]->resetConnection();
  ASSERT_TRUE(eventually([&] { return service.inFlight() == kRequests - 1; }))
      << "the request whose client went stayed";

  paused.resume();
  for (int i = 1; i <= kRequests; ++i) {
    if (i == kLeaving) continue;
    const auto reply = clients[i - 1]->read();
    ASSERT_TRUE(reply) << "request " << i;
    EXPECT_EQ(reply->result_int(), 200u) << "request " << i;
  }
  EXPECT_LE(paused.mostAtOnce, kBound);
  // The first kBound were let through before any was queued; calls let
  // through together may reach the node in either order, as they start on
  // different threads, so each group is compared as a set.
  std::vector<std::uint64_t> order;
  for (const auto& request : service.node.requests<rpc::GetBlockByNum>())
    order.push_back(request.height());
  ASSERT_EQ(order.size(), 8u);
  std::sort(order.begin(), order.begin() + kBound);
  EXPECT_EQ(std::vector<std::uint64_t>(order.begin(), order.begin() + kBound),
            (std::vector<std::uint64_t>{1, 2, 3}));
  std::sort(order.begin() + kBound, order.end());
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 7, 8, 9}));
}

}  // namespace
}  // namespace qel::api::wallet
