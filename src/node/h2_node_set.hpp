#pragma once
// The connections of one loop to every node of the target, and the choice
// of the one a call goes to:
//   pick_first   the first node in the target's order that is connected
//   round_robin  the next connected node in turn
// While no node is connected and some are still trying, the call waits for
// the first to connect; when every node waits out a reconnect backoff, the
// call fails at once with the preferred node's cause. Every node is
// connected from the loop's first call on. The choice is this class's
// alone: a chooser that also weighs hung or failing nodes can take its place
// without touching the connections.
//
// The set also owns what a call's deadline and cancellation do wherever the
// call is: waiting here, waiting for a connection, or on a stream (reset,
// then DEADLINE_EXCEEDED "Deadline Exceeded" or CANCELLED "CANCELLED").

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <vector>

#include "node/h2_connection.hpp"

namespace qel::node {

enum class NodeBalancing;

class H2NodeSet : public std::enable_shared_from_this<H2NodeSet> {
 public:
  // `successes`: one counter per node, shared by every loop; may be null.
  H2NodeSet(boost::asio::io_context& loop, const std::vector<H2NodeAddress>& nodes,
            std::shared_ptr<const H2Options> options, NodeBalancing balancing,
            std::atomic<std::uint64_t>* successes = nullptr);
  ~H2NodeSet();
  H2NodeSet(const H2NodeSet&) = delete;
  H2NodeSet& operator=(const H2NodeSet&) = delete;

  // Starts the call on the chosen node (see above); an empty target fails it.
  void call(const std::shared_ptr<H2Call>& call);
  // Starts connecting every node that is idle.
  void connectAll();
  bool anyReady() const;
  // The loop is going: every connection ends, its calls dropped untold.
  void shutdown();

 private:
  void route(const std::shared_ptr<H2Call>& call);
  void abort(const std::shared_ptr<H2Call>& call, GrpcStatus status);
  void stateChanged();

  boost::asio::io_context& loop_;
  std::vector<std::shared_ptr<H2Connection>> connections_;
  NodeBalancing balancing_;
  std::size_t turn_ = 0;
  // Calls waiting for any node to connect.
  std::vector<std::shared_ptr<H2Call>> pending_;
};

}  // namespace qel::node
