#pragma once
// The node target as the configuration gives it (hostHttp_mit_qel), read
// before anything is dialled so that a mistake is said at start:
//
//   127.0.0.1:50051                        one node, as gRPC dials it
//   node.example:50051   [::1]:50051       (a name is resolved by gRPC's
//   dns:///node.example:50051               own resolver, and again later)
//   ipv4:10.0.0.5:9090,10.0.0.6:9090       gRPC's own address lists
//   unix:/run/qel.sock   unix-abstract:qel
//   10.0.0.5:9090, 10.0.0.6:9090           several nodes, in order of
//   node-a:9090,node-b:9090                 preference for pick_first
//
// A comma list of host:port items names several nodes; blanks around the
// items are ignored. An empty text names no node at all: the dial then
// waits for ever, as it always has.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qel::node {

struct NodeTarget {
  // The text the serving channels dial: the configured text for one node;
  // for a list, gRPC's "ipv4:"/"ipv6:" address list of its items.
  std::string channelTarget;
  // Each node as the operator named it, for the watch loop, the metrics
  // and the log: one node, the whole text; several, each host:port item
  // (a target gRPC dials on its own). Empty for an empty text.
  std::vector<std::string> nodes;
  // What each node's own channels dial, one per node: the node's text, or
  // for a list item its addresses as resolved here ("ipv4:10.0.0.5:9090").
  std::vector<std::string> nodeTargets;
};

// Errors, each naming the part at fault: an empty item in a list, no
// port, a port that is not a number from 1 to 65535, an unknown scheme, a
// scheme item inside a list, an unclosed "[", a host missing, a name in a
// list that does not resolve now (a list's names are resolved once, here:
// gRPC's address lists take addresses only).
Result<NodeTarget> parseNodeTarget(std::string_view text);

}  // namespace qel::node
