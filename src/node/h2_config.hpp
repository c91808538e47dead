#pragma once
// What one HTTP/2 transport's node sets are made of, shared by every loop
// that calls over it: the nodes, the options, and the choice among the
// nodes (node/node_choice.hpp), whose marks every loop reads and writes.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "node/h2_node_address.hpp"
#include "node/h2_options.hpp"
#include "node/node_choice.hpp"

namespace qel::node {

// How calls meet several nodes: how long a node whose call timed out or
// found it unavailable gets no new call, and who hears of each change (the
// node's index and the gRPC code of the call that marked it down, 0 when it
// serves again; once per change, on the thread that ended the call).
struct H2NodeChoosing {
  std::chrono::milliseconds downFor{5000};
  std::function<void(std::size_t node, int code)> changed;
};

struct H2Config {
  std::uint64_t id = 0;  // unique per transport
  std::vector<H2NodeAddress> nodes;
  std::shared_ptr<const H2Options> options;
  std::unique_ptr<NodeChoice> choice;
  std::function<void(std::size_t node, int code)> changed;
  // Connections made to each node by any loop, by node.
  std::unique_ptr<std::atomic<std::uint64_t>[]> successes;
};

}  // namespace qel::node
