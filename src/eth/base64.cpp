/*
 * Converts between bytes and text in 24-bit groups: three bytes on one side, four 6-bit characters
 * on the other. Encoding indexes kAlphabet and decoding uses its inverse kValues, which is built
 * from it at compile time, so the two cannot drift apart.
 */
#include "eth/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qel::eth {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeValues() {
  std::array<std::int8_t, 256> values{};
  // 0 is the value of 'A', so characters outside the alphabet, '=' among them, need -1 to be told
  // apart.
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr std::array<std::int8_t, 256> kValues = makeValues();

Error illegalAt(std::size_t index) {
  return Error("invalid base64 at character " + std::to_string(index));
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    // n bytes fill n + 1 characters and '=' fills the rest: the single byte 0x4d gives group
    // 0x4d0000, indexes 19 and 16, hence "TQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3f] : '=');
  }
  return out;
}

Result<Bytes> base64Decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    // A short tail is reported at the text's length: "TWFuT" fails at character 5.
    if (text.size() - i < 4) return illegalAt(text.size());
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    // '=' counts as padding only at the end of the last group; elsewhere it reaches the table and
    // is refused, so "TQ=A" fails at character 2.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = 0;
      if (k < 4 - padding) {
        value = kValues[static_cast<unsigned char>(text[i + k])];
        if (value < 0) return illegalAt(i + k);
      }
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace qel::eth
