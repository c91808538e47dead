#pragma once
// "0x" hexadecimal text as Ethereum writes byte strings and quantities.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::eth {

// "0x" or "0X", then an even number of hex digits of either letter case
// ("0x" alone is no bytes). Errors, checked in this order:
// "empty hex string", "hex string without 0x prefix",
// "hex string of odd length", "invalid hex string".
Result<Bytes> decodePrefixedHex(std::string_view text);

// "0x" and two lower-case hex digits per byte.
std::string encodePrefixedHex(ByteView bytes);

// A quantity: "0x" and lower-case hex digits without leading zeros; 0 is "0x0".
std::string encodeQuantity(std::uint64_t value);

// Reads a quantity of at most 64 bits. The prefix is required, at least one
// digit, no leading zero digits.
Result<std::uint64_t> decodeQuantity(std::string_view text);

// "0x" and the hex digits of exactly `size` bytes, either letter case.
Result<Bytes> decodeFixedHex(std::string_view text, std::size_t size);

}  // namespace qel::eth
