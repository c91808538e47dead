#pragma once
// Amounts from decimal texts in whole coins or tokens to integer counts of
// the smallest unit: value x 10^decimals, the fraction dropped (toward
// zero, the sign kept). 1.5 with 11 decimals is 150000000000.
//
// A negative `decimals` divides: 12345 with -2 decimals is 123.
//
// Bound: no count of more than kMaxAmountDigits digits is ever built, and
// no power of ten larger than the count: the truncation works on digits.
// The text syntax itself allows exponents up to the signed 32-bit range.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/amount/decimal.hpp"
#include "common/result.hpp"

namespace qel::api {

inline constexpr std::size_t kMaxAmountDigits = 100;

// The strict conversion: "amount is not a decimal number" for a text that
// does not have the form of readDecimalText, "amount is out of range" for a
// count of more than kMaxAmountDigits digits.
Result<BigInt> parseAmountUnits(std::string_view text, std::int64_t decimals);
Result<BigInt> amountUnits(const Decimal& amount, std::int64_t decimals);

// The lenient conversion callers rely on: it never fails. An amount that
// cannot be read, and one out of range, count as 0.
BigInt ToWei(std::string_view amount, std::int64_t decimals);
BigInt ToWei(const Decimal& amount, std::int64_t decimals);
// The shortest decimal that reads back as the same double (0.1 is 0.1).
BigInt ToWei(double amount, std::int64_t decimals);
// Through the nearest double, as the double is taken: exact to 2^53.
BigInt ToWei(std::int64_t amount, std::int64_t decimals);

template <std::signed_integral T>
requires(!std::same_as<T, std::int64_t>) BigInt ToWei(T amount, std::int64_t decimals) {
  return ToWei(static_cast<std::int64_t>(amount), decimals);
}

}  // namespace qel::api
