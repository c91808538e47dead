/*
 * Turns balancing modes into their setting names and back; both directions must keep the same
 * spellings.
 */
#include "node/node_balancing.hpp"

#include <string>

namespace qel::node {

std::string_view balancingName(NodeBalancing balancing) {
  return balancing == NodeBalancing::RoundRobin ? "round_robin" : "pick_first";
}

// The match is exact: "Round_Robin" or an empty name gives the error.
Result<NodeBalancing> balancingFromName(std::string_view name) {
  if (name == "pick_first") return NodeBalancing::PickFirst;
  if (name == "round_robin") return NodeBalancing::RoundRobin;
  return Error("\"" + std::string(name) + "\" is neither pick_first nor round_robin");
}

}  // namespace qel::node
