#include "crypto/hex.hpp"

#include <array>
#include <cstdint>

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

// The value of each byte as a hex digit, -1 for the bytes that are not one.
constexpr std::array<std::int8_t, 256> kDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<std::int8_t>(10 + c);
    values['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return values;
}();

}  // namespace

int hexDigitValue(char c) {
  return kDigitValues[static_cast<unsigned char>(c)];
}

Result<Bytes> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return Error("odd length hex string");
  Bytes out(text.size() / 2);
  // A bad digit reads as -1, which sets the high bits of `bad`.
  int bad = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hexDigitValue(text[2 * i]);
    const int lo = hexDigitValue(text[2 * i + 1]);
    bad |= hi | lo;
    out[i] = static_cast<std::uint8_t>(static_cast<unsigned>(hi) << 4 | static_cast<unsigned>(lo));
  }
  if (bad < 0) return Error("invalid byte in hex string");
  return out;
}

}  // namespace qel::crypto
