#pragma once
// The block of the lookup benchmarks: `transactions` finished transactions
// between the development accounts, every second one an ERC-20 transfer
// through the EVM (Input the node's EVM payload: a signed Ethereum
// transaction and two Transfer logs), the others native transfers. The
// same count gives the same bytes on every call.

#include <cstddef>

#include "chain/block.hpp"
#include "common/result.hpp"

namespace qel::bench {

// Needs the chain library set up and the main network selected.
Result<chain::Block> lookupBlock(std::size_t transactions);

}  // namespace qel::bench
