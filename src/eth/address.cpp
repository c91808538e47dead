/*
 * Converts addresses to checksummed text and back, with a strict parser that reports errors and a
 * lenient one that fits whatever it decodes into 20 bytes.
 */
#include "eth/address.hpp"

#include <algorithm>
#include <cctype>

#include "crypto/hex.hpp"
#include "crypto/keccak.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::eth {

std::string checksumAddress(const EvmAddress& address) {
  std::string digits = crypto::toHex(address);
  Hash32 hash = crypto::keccak256(asBytes(digits));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Two digits share a hash byte, high nibble first: 0xa3 uppercases the first and leaves the
    // second. The hash is taken before the loop changes any letter.
    const std::uint8_t nibble = i % 2 == 0 ? hash[i / 2] >> 4 : hash[i / 2] & 0x0f;
    if (nibble >= 8)
      digits[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
  }
  return "0x" + digits;
}

Result<EvmAddress> parseAddress(std::string_view text) {
  auto bytes = decodeFixedHex(text, 20);
  if (!bytes) return Error("address must be 0x and 40 hex digits: " + bytes.error().text());
  EvmAddress out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

EvmAddress lenientAddress(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  const std::string digits = text.size() % 2 == 0 ? std::string(text) : "0" + std::string(text);
  const Bytes bytes = crypto::leadingHexBytes(digits);
  EvmAddress out{};
  const std::size_t keep = std::min(bytes.size(), out.size());
  // Right-aligned copy: 3 decoded bytes land at offset 17, and of 25 the first 5 are dropped.
  std::copy(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end(), out.end() - keep);
  return out;
}

}  // namespace qel::eth
