#pragma once
// Plain hexadecimal text of byte strings (no prefix).

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::crypto {

// Lower-case hex digits, two per byte.
std::string toHex(ByteView bytes);

// Strict reading: an even number of digits of either letter case, nothing else.
// Errors: "odd length hex string", "invalid byte in hex string".
Result<Bytes> fromHex(std::string_view text);

// Value of one hex digit, or -1.
int hexDigitValue(char c);

}  // namespace qel::crypto
