#include "chain/base58.hpp"

#include <algorithm>
#include <vector>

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
// The value is held in 32-bit limbs and divided by 58^5 at a time, five
// digits per pass instead of one pass over all digits per byte. The limbs
// may hold a key: they are wiped; the digits never outgrow `reserve` when
// it covers them all.
std::string valueDigits(ByteView bytes, std::size_t reserve) {
  constexpr std::uint32_t kFiveDigits = 58u * 58u * 58u * 58u * 58u;
  std::vector<std::uint32_t> limbs((bytes.size() + 3) / 4);  // most significant first
  const std::size_t pad = limbs.size() * 4 - bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint32_t& limb = limbs[(i + pad) / 4];
    limb = limb << 8 | bytes[i];
  }
  std::string digits;
  digits.reserve(reserve);
  std::size_t first = 0;  // the first limb that is not zero
  while (first < limbs.size() && limbs[first] == 0) ++first;
  while (first < limbs.size()) {
    std::uint64_t rest = 0;
    for (std::size_t i = first; i < limbs.size(); ++i) {
      const std::uint64_t part = rest << 32 | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(part / kFiveDigits);
      rest = part % kFiveDigits;
    }
    while (first < limbs.size() && limbs[first] == 0) ++first;
    const bool highest = first == limbs.size();
    for (int k = 0; k < 5 && (!highest || rest != 0); ++k) {
      digits.push_back(static_cast<char>(rest % bigRadix));
      rest /= bigRadix;
    }
  }
  crypto::secureWipe(limbs.data(), limbs.size() * sizeof(std::uint32_t));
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
