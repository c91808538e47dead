#pragma once
// Base58 with the Bitcoin alphabet, as the address text of protocol 1 and
// base58 private keys use it. Pure functions; bad input gives an empty
// result, not an error.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/bytes.hpp"

namespace qel::chain {

inline constexpr std::string_view kBase58Alphabet =
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Decode table indexed by byte value: the digit value of each alphabet
// character, 255 for every other byte.
inline constexpr std::array<std::uint8_t, 256> b58 = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(255);
  for (std::size_t i = 0; i < kBase58Alphabet.size(); ++i)
    table[static_cast<unsigned char>(kBase58Alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}();

inline constexpr unsigned bigRadix = 58;

// Fixed width: the bytes as one big-endian number in base 58, left-padded
// with "1" to n*136/100+1 characters (44 for 32 bytes). Leading zero bytes
// get no special treatment. A value needing more digits keeps them all.
std::string EncodeAddr(ByteView bytes);

// Variable length, the Bitcoin rule: one "1" per leading zero byte, then the
// value's digits without padding; the exact inverse of Decode (no bytes give
// the empty text). Used for the text of 64-byte ed25519 private keys; the
// caller wipes the result when it holds a key.
std::string base58Encode(ByteView bytes);

// Exactly 32 bytes (the value right-aligned), or empty when the text holds
// a character outside the alphabet or its value needs more than 32 bytes.
Bytes DecodeAddr(std::string_view text);

// Variable length: one zero byte per leading "1", then the value's minimal
// big-endian bytes; empty when a character is outside the alphabet.
// Work grows with the square of the text length: callers bound the text.
Bytes Decode(std::string_view text);

}  // namespace qel::chain
