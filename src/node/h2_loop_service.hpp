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

#include "node/h2_config.hpp"
#include "node/h2_node_set.hpp"

namespace qel::node {

class H2LoopService : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit H2LoopService(boost::asio::execution_context& context);
  ~H2LoopService() override;

  // The loop's service; on the loop's thread. Looked up without a lock
  // after the thread's first call.
  static H2LoopService& of(boost::asio::io_context& loop);

  // The loop's connections for `config`, made on first use.
  H2NodeSet& nodesFor(const std::shared_ptr<const H2Config>& config);

  // The loop whose connections this loop's calls over `transport` (its id) go
  // through; null: its own. Set before the loop runs.
  boost::asio::io_context* relayFor(std::uint64_t transport) const {
    const auto found = relays_.find(transport);
    return found == relays_.end() ? nullptr : found->second;
  }
  void setRelay(std::uint64_t transport, boost::asio::io_context& relay) {
    relays_[transport] = &relay;
  }

 private:
  void shutdown() override;

  boost::asio::io_context& loop_;
  std::map<std::uint64_t, std::shared_ptr<H2NodeSet>> sets_;
  std::map<std::uint64_t, boost::asio::io_context*> relays_;
};

}  // namespace qel::node
