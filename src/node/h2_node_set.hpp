#pragma once
// The connections of one loop to every node of the target, and the choice
// of the one a call goes to:
//   pick_first   the first node in the target's order that is connected;
//                while none is, the first that is still trying
//   round_robin  the next connected node in turn; while none is, as above
// A node waiting out its reconnect backoff gets a call only when every node
// does (the call then fails at once with that node's cause). The choice is
// this class's alone: a chooser that also weighs hung or failing nodes can
// take its place without touching the connections.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

#include "node/h2_connection.hpp"

namespace qel::node {

enum class NodeBalancing;

class H2NodeSet {
 public:
  H2NodeSet(boost::asio::io_context& loop, const std::vector<H2NodeAddress>& nodes,
            std::shared_ptr<const H2Options> options, NodeBalancing balancing);
  ~H2NodeSet();
  H2NodeSet(const H2NodeSet&) = delete;
  H2NodeSet& operator=(const H2NodeSet&) = delete;

  // The connection for the next call; null when the target names no node.
  H2Connection* choose();
  // Starts connecting every node that is idle.
  void connectAll();
  bool anyReady() const;
  // The loop is going: every connection ends, its calls dropped untold.
  void shutdown();

 private:
  std::vector<std::shared_ptr<H2Connection>> connections_;
  NodeBalancing balancing_;
  std::size_t turn_ = 0;
};

}  // namespace qel::node
