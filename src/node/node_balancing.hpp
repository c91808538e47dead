#pragma once
// How calls meet several nodes: `pick_first` (one node serves every call
// until it is marked down, then the first in the list that is not) or
// `round_robin` (each call to the next node that is not marked down).

#include <string_view>

#include "common/result.hpp"

namespace qel::node {

enum class NodeBalancing { PickFirst, RoundRobin };

// "pick_first" or "round_robin": the setting's values.
std::string_view balancingName(NodeBalancing balancing);
Result<NodeBalancing> balancingFromName(std::string_view name);

}  // namespace qel::node
