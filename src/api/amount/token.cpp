/*
 * Reads a signed hexadecimal count into an arbitrary-precision integer, and scales a count by a
 * power of ten through the exponent alone, without dividing.
 */
#include "api/amount/token.hpp"

namespace qel::api {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<BigInt> parseHexInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (hexValue(c) < 0) return std::nullopt;
  const auto first = text.find_first_not_of('0');
  text.remove_prefix(first == std::string_view::npos ? text.size() : first);
  // Counted after the leading zeros are gone, so zero padding of any length is accepted; "-000" is
  // empty by now and reads as 0.
  if (text.size() > kMaxTokenHexDigits) return std::nullopt;
  BigInt value;
  for (const char c : text) {
    value <<= 4;
    value |= hexValue(c);
  }
  if (negative) value = -value;
  return value;
}

Decimal tokenBalanceValue(const BigInt& count, std::int64_t dec) {
  if (dec > kMaxTokenDecimals || dec < -kMaxTokenDecimals) return Decimal();
  // No digit is lost: a count of 1500 with dec 3 is 1500 x 10^-3, whose text is "1.5".
  return Decimal(count, -dec);
}

}  // namespace qel::api
