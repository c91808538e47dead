#pragma once
// The HTTP/2 connection of one loop to one node: connects when first asked
// (resolve, TCP, TLS with ALPN h2 when configured), holds the session that
// takes new calls, lets a session the node sent GOAWAY on finish its
// streams while a new one is made, and after a failed attempt waits 1 s,
// growing by 1.6 up to 5 s, before it tries again. A session lost after it
// served leaves the connection idle until the next call.
//
// A call made while connecting waits for the outcome; while waiting out a
// backoff it fails at once with UNAVAILABLE and the cause, unless another
// loop has reached the node since (a counter shared by the loops' connections
// to one node): then this one tries again at once and the call waits. The
// connection never retries a call itself (onUnreached lets its owner send
// an unsent one elsewhere). Everything runs on the loop's thread.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "node/h2_call.hpp"
#include "node/h2_node_address.hpp"
#include "node/h2_options.hpp"
#include "node/h2_session.hpp"

namespace qel::node {

class H2Connection : public std::enable_shared_from_this<H2Connection> {
 public:
  enum class State { idle, connecting, ready, backoff };

  // `successes`: counts every loop's connections made to this node; may be
  // null.
  H2Connection(boost::asio::io_context& loop, H2NodeAddress node,
               std::shared_ptr<const H2Options> options,
               std::atomic<std::uint64_t>* successes = nullptr);

  // Starts the call here: on the session, waiting for one, or failed at
  // once (told from a later turn of the loop, never from inside call()).
  void call(const std::shared_ptr<H2Call>& call);
  // Takes back a call that waits here for a connection; false if none.
  bool forget(const std::shared_ptr<H2Call>& call);
  // Starts connecting when idle.
  void connect();
  // Ends every session and drops every call untold; the loop is going.
  void shutdown();

  State state() const { return state_; }
  const std::string& lastError() const { return lastError_; }
  const H2NodeAddress& node() const { return node_; }
  // Told of each call that waited here for a connection whose attempt then
  // failed (the call was never sent), with the status it would end with;
  // it is the callee's to end or send elsewhere. Empty: the call fails so.
  std::function<void(const std::shared_ptr<H2Call>&, GrpcStatus)> onUnreached;

 private:
  void attempt();
  void attached(std::shared_ptr<H2Session> session);
  void failedAttempt(const std::string& cause);
  void sessionClosed(H2Session& session, const std::string& cause);
  void failLater(const std::shared_ptr<H2Call>& call, GrpcStatus status);

  boost::asio::io_context& loop_;
  H2NodeAddress node_;
  std::shared_ptr<const H2Options> options_;
  std::atomic<std::uint64_t>* successes_;
  std::uint64_t successesSeen_ = 0;
  State state_ = State::idle;
  std::string lastError_;
  std::chrono::milliseconds nextBackoff_;
  boost::asio::steady_timer backoff_;
  std::shared_ptr<H2Session> session_;
  std::set<std::shared_ptr<H2Session>> draining_;
  std::vector<std::shared_ptr<H2Call>> waiting_;
  // Counts attempts, so that the outcome of one given up is ignored.
  unsigned attemptNumber_ = 0;
  bool shutDown_ = false;
};

}  // namespace qel::node
