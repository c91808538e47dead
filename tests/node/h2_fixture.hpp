#pragma once
// Clients of both transports on one target, for tests that run the same
// calls through each and compare what comes back.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>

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

}  // namespace qel::test
