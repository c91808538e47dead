#include "crypto/hex.hpp"

#include <cstdint>

#include "common/hex_digit.hpp"

namespace qel::crypto {

std::string toHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

namespace {

// A digit's value (0 when it is none) and 1 when it is one, else 0.
struct Digit {
  std::uint32_t value;
  std::uint32_t valid;
};

// For public text: a table lookup.
Digit publicDigit(char c) {
  const int value = hexDigitValue(c);
  return {static_cast<std::uint32_t>(value) & 0x0fu, value >= 0 ? 1u : 0u};
}

// For key material: arithmetic only. (x - n) >> 31 is 1 exactly when the
// 8-bit x is below n, since the subtraction wraps only then.
Digit secretDigit(char c) {
  const std::uint32_t byte = static_cast<unsigned char>(c);
  const std::uint32_t number = byte ^ 0x30u;  // '0'..'9' -> 0..9
  const std::uint32_t isNumber = (number - 10u) >> 31;
  const std::uint32_t letter = (byte & 0xdfu) - 55u;  // 'A'..'F', 'a'..'f' -> 10..15
  const std::uint32_t isLetter = ((letter - 10u) ^ (letter - 16u)) >> 31;
  const std::uint32_t value = (number & (0u - isNumber)) | (letter & (0u - isLetter));
  return {value & 0x0fu, isNumber | isLetter};
}

// What reading the pairs of a text gave.
struct Pairs {
  std::size_t leading;  // pairs before the first with a non-digit
  bool allDigits;       // no pair holds a non-digit
};

// Reads every pair of `text` into `out` (text.size() / 2 bytes) without a
// branch on the digits; the bytes from the first bad pair on are 0.
template <Digit (*read)(char)>
Pairs readPairs(std::string_view text, std::uint8_t* out) {
  std::uint32_t stillValid = 1;
  std::size_t leading = 0;
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    const Digit high = read(text[2 * i]);
    const Digit low = read(text[2 * i + 1]);
    stillValid &= high.valid & low.valid;
    out[i] = static_cast<std::uint8_t>((high.value << 4 | low.value) & (0u - stillValid));
    leading += stillValid;
  }
  return {leading, stillValid == 1};
}

}  // namespace

Result<Bytes> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return Error("odd length hex string");
  Bytes out(text.size() / 2);
  if (!readPairs<publicDigit>(text, out.data()).allDigits)
    return Error("invalid byte in hex string");
  return out;
}

Bytes leadingHexBytes(std::string_view text) {
  Bytes out(text.size() / 2);
  out.resize(readPairs<publicDigit>(text, out.data()).leading);
  return out;
}

Result<SecretBytes> secretFromHex(std::string_view text) {
  if (text.size() % 2 != 0) return Error("odd length hex string");
  // Sized once: no reallocation leaves a copy behind; wiped when it goes.
  SecretBytes out(Bytes(text.size() / 2));
  if (!readPairs<secretDigit>(text, out.mutableData()).allDigits)
    return Error("invalid byte in hex string");
  return out;
}

SecretBytes secretLeadingHexBytes(std::string_view text) {
  SecretBytes out(Bytes(text.size() / 2));
  const std::size_t leading = readPairs<secretDigit>(text, out.mutableData()).leading;
  out.shrink(leading);
  return out;
}

}  // namespace qel::crypto
