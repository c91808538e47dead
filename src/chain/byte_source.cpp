/*
 * Moves a bounds-checked cursor forward over borrowed bytes.
 */
#include "chain/byte_source.hpp"

#include <string>

namespace qel::chain {

Result<std::uint8_t> ByteSource::readByte() {
  if (position_ >= data_.size()) return Error(std::string(kEndOfInput));
  return data_[position_++];
}

Result<ByteView> ByteSource::read(std::uint64_t n) {
  // Compares with what is left instead of adding n to the position, a sum that could wrap for a
  // huge declared length.
  if (n > remaining()) return Error(std::string(kEndOfInput));
  ByteView out = data_.subspan(position_, static_cast<std::size_t>(n));
  position_ += static_cast<std::size_t>(n);
  return out;
}

}  // namespace qel::chain
