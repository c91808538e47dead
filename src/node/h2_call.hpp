#pragma once
// One unary call on the HTTP/2 client: the framed request, what has come
// back of the reply so far, and the one place its end is told. It lives on
// its connection's loop and is touched by that thread only.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "node/grpc_frame.hpp"
#include "node/grpc_reply_status.hpp"
#include "node/node_choice.hpp"

namespace qel::node {

class H2Session;

class H2Call {
 public:
  // Told once: the status and, when it is OK, the reply's message bytes.
  using Done = std::function<void(GrpcStatus status, std::string message)>;

  H2Call(const boost::asio::any_io_executor& executor, std::string methodPath,
         std::string framedRequest, std::size_t maxReceiveBytes, Done done)
      : path(std::move(methodPath)),
        request(std::move(framedRequest)),
        reader(maxReceiveBytes),
        timer(executor),
        done_(std::move(done)) {}

  bool finished() const { return !done_; }
  // Ends the call (once; later ends are ignored).
  void finish(GrpcStatus status, std::string message = {}) {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    timer.cancel();
    onCancel = nullptr;
    stopWatch.reset();
    if (onEnd) std::exchange(onEnd, nullptr)(status);
    done(std::move(status), std::move(message));
  }

  const std::string path;
  // What the call does to the chain, and the one node it must go to (none:
  // the node choice picks), for the node set.
  CallKind kind = CallKind::Read;
  std::optional<std::size_t> pinned;
  std::string request;  // the framed message, sent from `sent` on
  std::size_t sent = 0;
  GrpcReplyHeaders headers;
  GrpcFrameReader reader;
  // The local deadline; the session also sends it as grpc-timeout.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  boost::asio::steady_timer timer;
  // Where the call went: a session's stream (0 while it waits for one).
  std::shared_ptr<H2Session> session;
  std::int32_t stream = 0;
  // Times the node set has handed the call to a node: one that could not
  // be reached takes it back unsent, and it may go on to another.
  std::size_t routes = 0;
  // Told how the call ended just before `done` (the node set's report to
  // the node choice).
  std::function<void(const GrpcStatus&)> onEnd;
  // What cancelling the call does where it is now.
  std::function<void()> onCancel;
  // Asks for onCancel, on the call's loop, when the caller's stop is requested.
  std::optional<std::stop_callback<std::function<void()>>> stopWatch;

 private:
  Done done_;
};

}  // namespace qel::node
