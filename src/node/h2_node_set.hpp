#pragma once
// The connections of one loop to every node of the target, and where each
// call goes. With one node, there. With several, the transport's node
// choice (node/node_choice.hpp, shared by every loop) picks the node under
// NodeBalancing and hears how each call ended: a node whose call timed out
// or found it unavailable gets no new call for a while, from any loop. A
// node this loop cannot reach now (its connection waits out a reconnect
// backoff) is passed by and marked down without a call sent; a call that
// waited for a connection that then failed goes on, unsent, to the next
// node the choice gives. Every node is connected from the loop's first call
// on.
//
// The set also owns what a call's deadline and cancellation do wherever the
// call is: waiting for a connection or on a stream (reset, then
// DEADLINE_EXCEEDED "Deadline Exceeded" or CANCELLED "CANCELLED").

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

#include "node/h2_config.hpp"
#include "node/h2_connection.hpp"

namespace qel::node {

class H2NodeSet : public std::enable_shared_from_this<H2NodeSet> {
 public:
  H2NodeSet(boost::asio::io_context& loop, std::shared_ptr<const H2Config> config);
  ~H2NodeSet();
  H2NodeSet(const H2NodeSet&) = delete;
  H2NodeSet& operator=(const H2NodeSet&) = delete;

  // Starts the call on its node (see above); an empty target fails it.
  void call(const std::shared_ptr<H2Call>& call);
  // Starts connecting every node that is idle.
  void connectAll();
  bool anyReady() const;
  // The loop is going: every connection ends, its calls dropped untold.
  void shutdown();

 private:
  void route(const std::shared_ptr<H2Call>& call);
  void send(const std::shared_ptr<H2Call>& call, std::size_t node);
  void unreached(const std::shared_ptr<H2Call>& call, std::size_t node, GrpcStatus status);
  void report(std::size_t node, int code) const;
  void failLater(const std::shared_ptr<H2Call>& call, GrpcStatus status);
  void abort(const std::shared_ptr<H2Call>& call, GrpcStatus status);

  boost::asio::io_context& loop_;
  const std::shared_ptr<const H2Config> config_;
  std::vector<std::shared_ptr<H2Connection>> connections_;
};

}  // namespace qel::node
