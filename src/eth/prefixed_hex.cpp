/*
 * Converts between "0x" text and bytes or 64-bit numbers. Byte strings need whole digit pairs
 * while quantities need the shortest form, so each has its own decoder. The fixed-size decoder
 * adds only a length check to the general one, and malformed text comes back as an Error.
 */
#include "eth/prefixed_hex.hpp"

#include "common/hex_digit.hpp"
#include "crypto/hex.hpp"

namespace qel::eth {
namespace {

bool hasPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

Result<Bytes> decodePrefixedHex(std::string_view text) {
  if (text.empty()) return Error("empty hex string");
  if (!hasPrefix(text)) return Error("hex string without 0x prefix");
  std::string_view digits = text.substr(2);
  if (digits.size() % 2 != 0) return Error("hex string of odd length");
  auto bytes = crypto::fromHex(digits);
  if (!bytes) return Error("invalid hex string");
  return bytes;
}

std::string encodePrefixedHex(ByteView bytes) {
  return "0x" + crypto::toHex(bytes);
}

std::string encodeQuantity(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  // The body runs once even for 0, giving "0x0"; 0x1a0 puts '0', 'a', '1' each at the front.
  do {
    digits.insert(digits.begin(), kDigits[value & 0x0f]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

Result<std::uint64_t> decodeQuantity(std::string_view text) {
  if (!hasPrefix(text)) return Error("hex number without 0x prefix");
  std::string_view digits = text.substr(2);
  if (digits.empty()) return Error("hex number without digits");
  if (digits.size() > 1 && digits[0] == '0') return Error("hex number with leading zero digits");
  // Sixteen digits fill 64 bits exactly, so the shifts below lose nothing.
  if (digits.size() > 16) return Error("hex number above 64 bits");
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = hexDigitValue(c);
    if (digit < 0) return Error("invalid hex number");
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

Result<Bytes> decodeFixedHex(std::string_view text, std::size_t size) {
  auto bytes = decodePrefixedHex(text);
  // A decoding error passes through unchanged; "0x" with size 20 fails here as 0 bytes.
  if (bytes && bytes->size() != size)
    return Error("hex string of " + std::to_string(bytes->size()) + " bytes, want " +
                 std::to_string(size));
  return bytes;
}

}  // namespace qel::eth
