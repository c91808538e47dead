#pragma once
// Byte strings as the chain library holds them: by value.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Hash32 = std::array<std::uint8_t, 32>;

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qel
