#pragma once
// The hash of a development chain block: SHA-256 of the header fields
// (Height, PrevHash, Root, Version, Timestamp, Miner, GasLimit, GasUsed)
// and, per transaction, its Hash and its signature record. A transaction's
// signature covers the rest of it (the native SignHash, or the Ethereum
// signing hash), while its Input, which holds the block hash in its EVM
// logs, stays out: the hash can be made before the logs are written.

#include "chain/block.hpp"
#include "crypto/bytes.hpp"

namespace qel::devnode {

Hash32 blockHash(const chain::Block& block);

}  // namespace qel::devnode
