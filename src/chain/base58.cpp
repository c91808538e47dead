#include "chain/base58.hpp"

#include <algorithm>

#include "crypto/wipe.hpp"

namespace qel::chain {
namespace {

// Reads the text as a base-58 numeral into value, little-endian without
// leading zeros; false when a character is outside the alphabet or the value
// needs more than maxBytes bytes. Room is reserved up front so that the
// value (it may be a private key) never leaves copies in freed memory; the
// caller wipes it.
bool readNumeral(std::string_view text, std::size_t maxBytes, Bytes& value) {
  value.reserve(maxBytes + 1);
  for (char c : text) {
    unsigned carry = b58[static_cast<unsigned char>(c)];
    if (carry == 255) return false;
    for (auto& byte : value) {
      carry += static_cast<unsigned>(byte) * bigRadix;
      byte = static_cast<std::uint8_t>(carry);
      carry >>= 8;
    }
    for (; carry != 0; carry >>= 8) value.push_back(static_cast<std::uint8_t>(carry));
    if (value.size() > maxBytes) return false;
  }
  return true;
}

// The value of the big-endian bytes as base-58 digit values, least
// significant first, without leading zero digits; the value 0 gives none.
std::string valueDigits(ByteView bytes, std::size_t reserve) {
  std::string digits;
  digits.reserve(reserve);
  for (std::uint8_t byte : bytes) {
    unsigned carry = byte;
    for (auto& digit : digits) {
      carry += static_cast<unsigned>(static_cast<unsigned char>(digit)) << 8;
      digit = static_cast<char>(carry % bigRadix);
      carry /= bigRadix;
    }
    for (; carry != 0; carry /= bigRadix) digits.push_back(static_cast<char>(carry % bigRadix));
  }
  return digits;
}

// Reverses the digits into alphabet characters.
std::string spell(std::string& digits) {
  std::reverse(digits.begin(), digits.end());
  for (auto& digit : digits) digit = kBase58Alphabet[static_cast<unsigned char>(digit)];
  return std::move(digits);
}

}  // namespace

std::string EncodeAddr(ByteView bytes) {
  const std::size_t width = bytes.size() * 136 / 100 + 1;
  std::string digits = valueDigits(bytes, width);
  if (digits.size() < width) digits.append(width - digits.size(), 0);
  return spell(digits);
}

std::string base58Encode(ByteView bytes) {
  const std::size_t zeros = static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) -
      bytes.begin());
  // Room for every digit up front, so that a key's digits leave no copies.
  std::string digits = valueDigits(bytes, bytes.size() * 138 / 100 + 1);
  digits.append(zeros, 0);
  return spell(digits);
}

Bytes DecodeAddr(std::string_view text) {
  Bytes value;
  Bytes out;
  if (readNumeral(text, 32, value)) {
    out.assign(32, 0);
    std::copy(value.begin(), value.end(), out.rbegin());
  }
  crypto::secureWipe(value);
  return out;
}

Bytes Decode(std::string_view text) {
  Bytes value;
  Bytes out;
  if (readNumeral(text, text.size(), value)) {
    const std::size_t zeros = std::min(text.find_first_not_of('1'), text.size());
    out.reserve(zeros + value.size());
    out.assign(zeros, 0);
    out.insert(out.end(), value.rbegin(), value.rend());
  }
  crypto::secureWipe(value);
  return out;
}

}  // namespace qel::chain
