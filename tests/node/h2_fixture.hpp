#pragma once
// Clients of both transports on one target, for tests that run the same
// calls through each and compare what comes back.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "node/channel.hpp"
#include "node/h2_transport.hpp"
#include "node/node_target.hpp"
#include "node/qel_client.hpp"
#include "node_fixture.hpp"

namespace qel::test {

// Options of the HTTP/2 client with the quick reconnects of quickReconnect().
inline node::H2Options quickH2(std::size_t maxReceiveBytes = 64 * 1024 * 1024) {
  node::H2Options options;
  options.initialReconnectBackoff = std::chrono::milliseconds(50);
  options.maxReconnectBackoff = std::chrono::milliseconds(100);
  options.maxReceiveBytes = maxReceiveBytes;
  return options;
}

inline std::shared_ptr<node::H2Transport> h2Transport(const std::string& target,
                                                      node::H2Options options = quickH2()) {
  auto parsed = node::parseNodeTarget(target);
  EXPECT_TRUE(parsed.ok()) << parsed.error().text();
  auto transport =
      node::H2Transport::make(parsed.value(), node::NodeBalancing::PickFirst, std::move(options));
  EXPECT_TRUE(transport.ok()) << transport.error().text();
  return transport.value();
}

// An io_context run by a thread of its own, as an HTTP thread runs its loop.
class LoopThread {
 public:
  LoopThread() : work_(loop_.get_executor()), thread_([this] { loop_.run(); }) {}
  ~LoopThread() {
    work_.reset();
    loop_.stop();
    thread_.join();
  }
  boost::asio::io_context& loop() { return loop_; }
  std::thread::id id() const { return thread_.get_id(); }

  // Runs the coroutine on the loop and waits here for its result.
  template <class T>
  T run(boost::asio::awaitable<T> coroutine) {
    std::promise<T> out;
    boost::asio::co_spawn(
        loop_,
        [&]() -> boost::asio::awaitable<void> { out.set_value(co_await std::move(coroutine)); },
        boost::asio::detached);
    return out.get_future().get();
  }

 private:
  boost::asio::io_context loop_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

// Nonce calls from coroutines on a loop, each asking for numbers of its own
// (the fake node answers a nonce equal to the address read as a number),
// until stopped; every answer is counted as right, wrong or failed. A
// failure that is not a call's error text counts as wrong too.
class NonceLoad {
 public:
  NonceLoad(LoopThread& loop, const node::QelClient& client, int workers) {
    using namespace std::chrono_literals;
    for (int worker = 0; worker < workers; ++worker) {
      auto done = std::make_shared<std::promise<void>>();
      ends_.push_back(done->get_future());
      boost::asio::co_spawn(
          loop.loop(),
          [this, &client, worker, done]() -> boost::asio::awaitable<void> {
            for (std::uint64_t i = worker * 1000000u; !stop_; ++i) {
              ::message::req_nonce request;
              request.set_address(std::to_string(i));
              auto reply = co_await client.GetAddressNonceAt(request);
              if (!reply.ok()) {
                ++failed;
                if (!reply.error().text().starts_with("rpc error: code = ")) ++wrong;
                boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, 5ms);
                co_await pause.async_wait(boost::asio::use_awaitable);
              } else if (reply->nonce() != i) {
                ++wrong;
              } else {
                ++answered;
              }
            }
            done->set_value();
          },
          boost::asio::detached);
    }
  }
  ~NonceLoad() { stop(); }

  // Until `count` answers more than `from` came, within about `bound`.
  void waitForAnswers(int from, int count, std::chrono::milliseconds bound) const {
    for (auto end = std::chrono::steady_clock::now() + bound;
         answered < from + count && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void stop() {
    stop_ = true;
    for (auto& end : ends_) end.wait();
    ends_.clear();
  }

  std::atomic<int> wrong{0}, answered{0}, failed{0};

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::future<void>> ends_;
};

}  // namespace qel::test
