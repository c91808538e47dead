#pragma once
// The reading side of every codec of the chain library: a cursor over bytes
// that the caller keeps alive. A read of more bytes than remain is refused
// with kEndOfInput before anything is copied or reserved; read() hands out a
// view into the input, never a buffer sized by a declared length.

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

inline constexpr std::string_view kEndOfInput = "unexpected end of input";

class ByteSource {
 public:
  explicit ByteSource(ByteView data) : data_(data) {}

  std::size_t remaining() const { return data_.size() - position_; }
  std::size_t position() const { return position_; }
  bool empty() const { return remaining() == 0; }

  // One byte, or kEndOfInput.
  Result<std::uint8_t> readByte();
  // The next n bytes as a view into the input, or kEndOfInput (nothing is
  // consumed then).
  Result<ByteView> read(std::uint64_t n);

 private:
  ByteView data_;
  std::size_t position_ = 0;
};

}  // namespace qel::chain
