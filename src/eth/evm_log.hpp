#pragma once
// One EVM event log, the Ethereum log record as a contract emitted it.

#include <cstdint>
#include <vector>

#include "crypto/bytes.hpp"
#include "eth/address.hpp"

namespace qel::eth {

struct EvmLog {
  EvmAddress Address{};        // "address": the emitting contract
  std::vector<Hash32> Topics;  // "topics"
  Bytes Data;                  // "data"
  std::uint64_t BlockNumber = 0;
  Hash32 TxHash{};  // "transactionHash"
  std::uint64_t TxIndex = 0;
  Hash32 BlockHash{};
  std::uint64_t Index = 0;  // "logIndex"
  bool Removed = false;

  bool operator==(const EvmLog&) const = default;
};

}  // namespace qel::eth
