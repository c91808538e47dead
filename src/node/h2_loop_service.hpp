#pragma once
// The HTTP/2 node connections that belong to one io_context, kept as an
// Asio service of that context: made on the loop's first call, touched by
// the loop's thread only, and ended with the loop (io_context destruction
// ends them before the sockets' own services go).

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "node/h2_node_address.hpp"
#include "node/h2_node_set.hpp"
#include "node/h2_options.hpp"

namespace qel::node {

// What a transport's node sets are made of, shared by every loop.
struct H2Config {
  std::uint64_t id = 0;  // unique per transport
  std::vector<H2NodeAddress> nodes;
  std::shared_ptr<const H2Options> options;
  NodeBalancing balancing;
  // Connections made to each node by any loop, by node.
  std::unique_ptr<std::atomic<std::uint64_t>[]> successes;
};

class H2LoopService : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit H2LoopService(boost::asio::execution_context& context);
  ~H2LoopService() override;

  // The loop's service; on the loop's thread. Looked up without a lock
  // after the thread's first call.
  static H2LoopService& of(boost::asio::io_context& loop);

  // The loop's connections for `config`, made on first use.
  H2NodeSet& nodesFor(const H2Config& config);

 private:
  void shutdown() override;

  boost::asio::io_context& loop_;
  std::map<std::uint64_t, std::shared_ptr<H2NodeSet>> sets_;
};

}  // namespace qel::node
