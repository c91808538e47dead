/*
 * Reads the hexadecimal text of a token count into an exact integer, then scales it by setting the
 * decimal exponent alone, so no digit is rounded away.
 */
#include "api/amount/token.hpp"

#include "common/hex_digit.hpp"

namespace qel::api {

std::optional<BigInt> parseHexInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (hexDigitValue(c) < 0) return std::nullopt;
  const auto first = text.find_first_not_of('0');
  text.remove_prefix(first == std::string_view::npos ? text.size() : first);
  // Measured after the leading zeros are gone, so a zero-padded word of any length is read; 128
  // digits hold 512 bits.
  if (text.size() > kMaxTokenHexDigits) return std::nullopt;
  BigInt value;
  for (const char c : text) {
    value <<= 4;
    value |= hexDigitValue(c);
  }
  if (negative) value = -value;
  return value;
}

Decimal tokenBalanceValue(const BigInt& count, std::int64_t dec) {
  if (dec > kMaxTokenDecimals || dec < -kMaxTokenDecimals) return Decimal();
  return Decimal(count, -dec);
}

}  // namespace qel::api
