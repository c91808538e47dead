#pragma once
// The writing side of every codec of the chain library: appends to a byte
// buffer that the caller owns. Writing into memory cannot fail, so the
// writers of the records give no error.

#include <cstdint>

#include "crypto/bytes.hpp"

namespace qel::chain {

class ByteSink {
 public:
  explicit ByteSink(Bytes& out) : out_(&out) {}

  void put(std::uint8_t byte) { out_->push_back(byte); }
  void write(ByteView bytes) { out_->insert(out_->end(), bytes.begin(), bytes.end()); }

  std::size_t size() const { return out_->size(); }

 private:
  Bytes* out_;
};

}  // namespace qel::chain
