/*
 * Converts amounts to unit counts by appending or cutting decimal digits, not by big-number
 * arithmetic. Every input form ends in scaleDigits, which alone checks the range; the ToWei
 * overloads turn its errors into 0.
 */
#include "api/amount/amount.hpp"

#include <algorithm>
#include <string>

namespace qel::api {
namespace {

// Two clamped values add up to at most 2^62, which leaves room for -shift and length + shift.
constexpr std::int64_t kExponentClamp = std::int64_t{1} << 61;

// digits x 10^exponent x 10^decimals, truncated toward zero.
Result<BigInt> scaleDigits(const DecimalDigits& amount, std::int64_t decimals) {
  // Zero stays zero under any shift, so it leaves before the range check.
  if (amount.digits.empty()) return BigInt(0);
  // Both clamped far beyond any bound, so that the sum cannot overflow.
  const std::int64_t shift = std::clamp(amount.exponent, -kExponentClamp, kExponentClamp) +
                             std::clamp(decimals, -kExponentClamp, kExponentClamp);
  const auto length = static_cast<std::int64_t>(amount.digits.size());
  std::string digits;
  if (shift >= 0) {
    if (shift > static_cast<std::int64_t>(kMaxAmountDigits) - length)
      return Error("amount is out of range");
    digits = amount.digits;
    digits.append(static_cast<std::size_t>(shift), '0');
  } else {
    // "12345" with shift -2 keeps its first three digits, 123; with shift -5 or lower none would
    // remain.
    if (-shift >= length) return BigInt(0);
    digits = amount.digits.substr(0, static_cast<std::size_t>(length + shift));
    if (digits.size() > kMaxAmountDigits) return Error("amount is out of range");
  }
  // The big-integer constructor reads a leading 0 as octal. Both callers deliver digits that start
  // with a nonzero one, and cutting the tail keeps it so.
  BigInt units(digits);
  if (amount.negative) units = -units;
  return units;
}

BigInt orZero(Result<BigInt> units) {
  return units ? std::move(units).value() : BigInt(0);
}

}  // namespace

Result<BigInt> parseAmountUnits(std::string_view text, std::int64_t decimals) {
  const auto amount = readDecimalText(text);
  if (!amount) return Error("amount is not a decimal number");
  return scaleDigits(*amount, decimals);
}

Result<BigInt> amountUnits(const Decimal& amount, std::int64_t decimals) {
  DecimalDigits digits;
  // Zero must stay an empty digit string: as "0" it would count as one digit and could fail the
  // range check.
  if (!amount.isZero()) {
    digits.negative = amount.coefficient() < 0;
    digits.digits = BigInt(boost::multiprecision::abs(amount.coefficient())).str();
    digits.exponent = amount.exponent();
  }
  return scaleDigits(digits, decimals);
}

BigInt ToWei(std::string_view amount, std::int64_t decimals) {
  return orZero(parseAmountUnits(amount, decimals));
}

BigInt ToWei(const Decimal& amount, std::int64_t decimals) {
  return orZero(amountUnits(amount, decimals));
}

BigInt ToWei(double amount, std::int64_t decimals) {
  const auto value = shortestDecimal(amount);
  return value ? ToWei(*value, decimals) : BigInt(0);
}

BigInt ToWei(std::int64_t amount, std::int64_t decimals) {
  return ToWei(static_cast<double>(amount), decimals);
}

}  // namespace qel::api
