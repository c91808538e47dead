/*
 * Hands out a text in pieces by moving an offset: 10 bytes read 4 at a time give 4, 4, 2, 0.
 */
#include "script/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace qel::script {

std::size_t TextSource::read(std::span<std::uint8_t> into) {
  const std::size_t count = std::min(into.size(), text_.size() - offset_);
  if (count > 0) std::memcpy(into.data(), text_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace qel::script
