#pragma once
// The node client's HTTP/2 transport: gRPC unary calls over nghttp2, each
// on a connection that belongs to the loop of the thread that makes it.
// A coroutine on an io_context run by its own thread (an HTTP thread) calls
// over that loop's connections: nothing is handed to another thread, and
// the coroutine resumes inline when its stream closes. Any other caller
// (the watch loop's thread, a blocking call, a coroutine on a loop run by
// several threads) goes through the transport's own loop on a thread of
// its own, and hears of the end there.
//
// Every loop has one connection per node (node/h2_connection.hpp), made on
// its first call; where a call goes is node/h2_node_set.hpp's, under one
// node choice shared by every loop.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "node/channel.hpp"
#include "node/h2_call.hpp"
#include "node/h2_config.hpp"
#include "node/h2_loop_service.hpp"
#include "node/h2_options.hpp"
#include "node/node_target.hpp"

namespace qel::node {

class H2Transport {
 public:
  // Errors: a node the HTTP/2 client cannot reach ("the target uri is not
  // valid: ..."). An empty target is no error; its calls fail UNAVAILABLE.
  static Result<std::shared_ptr<H2Transport>> make(const NodeTarget& target,
                                                   NodeBalancing balancing, H2Options options,
                                                   H2NodeChoosing choosing = {});
  ~H2Transport();
  H2Transport(const H2Transport&) = delete;
  H2Transport& operator=(const H2Transport&) = delete;

  // The io_context of `executor` when the calling thread is the one running
  // it; null otherwise.
  static boost::asio::io_context* runningLoop(const boost::asio::any_io_executor& executor);

  // Starts a call to `path` with the framed `request` on `home`'s
  // connections (home: from runningLoop, on that loop's thread), or on the
  // transport's own loop when home is null; from any thread. `done` is
  // told on that loop. The deadline counts from `deadline`'s time point;
  // `stop` cancels the call. `kind` tells the node choice what the call
  // does; `pinned` sends it to that node (by index) whatever its mark.
  void call(boost::asio::io_context* home, std::string path, std::string request,
            std::optional<std::chrono::steady_clock::time_point> deadline, std::stop_token stop,
            CallKind kind, std::optional<std::size_t> pinned, H2Call::Done done) const;

  // Starts connecting `loop`'s connections now (before its first call
  // would): on the loop's thread, or on any thread before that loop runs
  // (then nothing else may touch the loop meanwhile). The sockets of nodes
  // named by address are open when it returns. With connectionsPerNode N,
  // the loops prepared after the first N get no connections: their calls
  // go through those of the first N, in turn.
  void prepareLoop(boost::asio::io_context& loop) const;

  // Blocks until a node is connected on the transport's own loop, however
  // long that takes (an empty target: until stopped). The notice is said
  // as the gRPC client's dial says it. Error "dial cancelled" on a stop.
  Status dial(std::stop_token stop, const WaitNotice& notice) const;

  const std::vector<H2NodeAddress>& nodes() const { return config_->nodes; }
  // Not marked down by the node choice.
  bool serving(std::size_t node) const { return config_->choice->serving(node); }
  const H2Options& options() const { return *config_->options; }

 private:
  explicit H2Transport(std::shared_ptr<const H2Config> config);

  std::shared_ptr<const H2Config> config_;
  // The loops prepared so far that own connections (connectionsPerNode N:
  // up to N), and how many were prepared.
  mutable std::mutex preparing_;
  mutable std::vector<boost::asio::io_context*> owners_;
  mutable std::size_t prepared_ = 0;
  std::unique_ptr<boost::asio::io_context> own_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace qel::node
