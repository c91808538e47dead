#pragma once
// Keccak-256 as Ethereum uses it (original Keccak padding, not SHA3-256),
// and SHA3-256 from the same permutation.

#include "crypto/bytes.hpp"

namespace qel::crypto {

Hash32 keccak256(ByteView data);
Hash32 sha3_256(ByteView data);

// Incremental form, for inputs that come in pieces.
class Keccak256 {
 public:
  void update(ByteView data);
  Hash32 finish();

 private:
  friend Hash32 sha3_256(ByteView data);
  Hash32 finishWithDomain(std::uint8_t domain);
  std::uint64_t state_[25] = {};
  std::size_t offset_ = 0;  // bytes absorbed into the current block
};

}  // namespace qel::crypto
