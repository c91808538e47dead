/*
 * Reads decimal text into a sign, a digit string and a power of ten, and builds Decimals from
 * these without binary rounding. parseDecimal and shortestDecimal both go through readDecimalText,
 * so one syntax holds for texts and doubles. A Decimal keeps the trailing zeros it was read with;
 * comparison and toString strip them from copies, so 1.50 and 1.5 are equal and print alike.
 */
#include "api/amount/decimal.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qel::api {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Cuts the leading run of digits off `text`, which then starts at the first other character. The
// result may be empty; the caller decides whether that is an error.
std::string_view takeDigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  const std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

// Strips trailing zeros of the coefficient into the exponent.
void normalise(BigInt& coefficient, std::int64_t& exponent) {
  // Zero divides by ten without remainder forever, so the loop below would not end.
  if (coefficient.is_zero()) {
    exponent = 0;
    return;
  }
  // 1500 with exponent -3 becomes 150 with -2, then 15 with -1, and stops there because 15 leaves
  // a remainder.
  for (;;) {
    BigInt quotient;
    BigInt remainder;
    boost::multiprecision::divide_qr(coefficient, BigInt(10), quotient, remainder);
    if (!remainder.is_zero()) return;
    coefficient = std::move(quotient);
    ++exponent;
  }
}

}  // namespace

std::string Decimal::toString() const {
  if (coefficient_.is_zero()) return "0";
  std::string digits = BigInt(boost::multiprecision::abs(coefficient_)).str();
  const auto kept = digits.find_last_not_of('0') + 1;
  std::int64_t exponent = exponent_ + static_cast<std::int64_t>(digits.size() - kept);
  digits.resize(kept);
  std::string out = coefficient_ < 0 ? "-" : "";
  if (exponent >= 0) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent), '0');
    return out;
  }
  const auto fraction = static_cast<std::uint64_t>(-exponent);
  // 15 with exponent -3 gives 0.015 and with -1 gives 1.5. Equal lengths belong here too, so that
  // exponent -2 gives 0.15 with its leading zero.
  if (fraction >= digits.size()) {
    out += "0.";
    out.append(static_cast<std::size_t>(fraction - digits.size()), '0');
    out += digits;
  } else {
    out.append(digits, 0, digits.size() - fraction);
    out += '.';
    out.append(digits, digits.size() - fraction, std::string::npos);
  }
  return out;
}

bool operator==(const Decimal& a, const Decimal& b) {
  BigInt ac = a.coefficient_;
  BigInt bc = b.coefficient_;
  std::int64_t ae = a.exponent_;
  std::int64_t be = b.exponent_;
  normalise(ac, ae);
  normalise(bc, be);
  return ac == bc && ae == be;
}

std::optional<DecimalDigits> readDecimalText(std::string_view text) {
  DecimalDigits out;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string_view whole = takeDigits(text);
  std::string_view fraction;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    fraction = takeDigits(text);
  }
  // One side of the point may be empty but not both: "5." and ".5" are read, "." is refused.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  std::int32_t exponent = 0;
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    const bool minus = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::string_view digits = takeDigits(text);
    if (digits.empty()) return std::nullopt;
    // The magnitude of INT32_MIN does not fit, so read into 64 bits first.
    std::int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits too many for 64 bits end here with an error code instead of wrapping.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::int64_t value = minus ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    exponent = static_cast<std::int32_t>(value);
  }
  if (!text.empty()) return std::nullopt;
  out.digits.reserve(whole.size() + fraction.size());
  out.digits.append(whole).append(fraction);
  const auto first = out.digits.find_first_not_of('0');
  // "0.05" gathers "005" and keeps "5" with exponent -2. A text of zeros ends up with no digits,
  // which is how callers recognise zero.
  out.digits.erase(0, first == std::string::npos ? out.digits.size() : first);
  // Widened first, as the lowest 32-bit exponent less the fraction's length would not fit 32 bits.
  out.exponent = static_cast<std::int64_t>(exponent) - static_cast<std::int64_t>(fraction.size());
  if (out.digits.empty()) out.negative = false;
  return out;
}

std::optional<Decimal> parseDecimal(std::string_view text) {
  auto read = readDecimalText(text);
  if (!read) return std::nullopt;
  if (read->digits.empty()) return Decimal();
  BigInt coefficient(read->digits);
  if (read->negative) coefficient = -coefficient;
  return Decimal(std::move(coefficient), read->exponent);
}

std::optional<Decimal> shortestDecimal(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double. It
  // may choose the exponent form, such as 1e+23, which the reader accepts.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return std::nullopt;
  return parseDecimal(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace qel::api
