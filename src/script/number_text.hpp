#pragma once
// Conversion of a number token's text to an unsigned 64-bit value. The base
// comes from the prefix: "0x" or "0X" hexadecimal, a leading "0" followed by
// more digits octal, otherwise decimal.

#include <cstdint>
#include <string_view>

#include "common/result.hpp"

namespace qel::script {

// Errors name the text and the cause, e.g.
//   parsing "09": invalid syntax
//   parsing "18446744073709551616": value out of range
// Digits are read left to right; the first fault found decides the cause.
Result<std::uint64_t> parseUint64(std::string_view text);

}  // namespace qel::script
