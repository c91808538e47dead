#pragma once
// The value of one hexadecimal digit in public text (queries, escapes,
// addresses, numbers). It looks the byte up in a table, so its time depends
// on the byte: key material is read by crypto/hex.hpp's secret readers.

#include <array>
#include <cstdint>

namespace qel {

namespace detail {
inline constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<std::int8_t>(10 + c);
    values['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return values;
}();
}  // namespace detail

// 0 to 15 for a digit of either letter case, -1 for any other byte.
constexpr int hexDigitValue(char c) {
  return detail::kHexDigitValues[static_cast<unsigned char>(c)];
}

}  // namespace qel
