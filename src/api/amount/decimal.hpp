#pragma once
// An exact decimal value: an arbitrary-precision integer coefficient times
// ten to the power of an exponent. Its text form has no exponent:
// "-" for a negative value, the integer part (at least "0"), and a point
// with the fraction's digits only when the fraction is not zero, without
// trailing zeros: 1.5, 0, 0.00005, 1000, -2.5.

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::api {

using BigInt = boost::multiprecision::cpp_int;

class Decimal {
 public:
  Decimal() = default;  // zero
  explicit Decimal(BigInt coefficient, std::int64_t exponent = 0)
      : coefficient_(std::move(coefficient)), exponent_(exponent) {}

  const BigInt& coefficient() const { return coefficient_; }
  std::int64_t exponent() const { return exponent_; }
  bool isZero() const { return coefficient_.is_zero(); }

  // The text form. It holds about as many characters as the coefficient
  // has digits plus the exponent's magnitude: callers keep the exponent
  // within a few hundred.
  std::string toString() const;

  // Equal values compare equal whatever their exponents (1.50 == 1.5).
  friend bool operator==(const Decimal& a, const Decimal& b);

 private:
  BigInt coefficient_;
  std::int64_t exponent_ = 0;
};

// A decimal text read without building a number: the value is
// digits x 10^exponent, negated when `negative`.
struct DecimalDigits {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  std::int64_t exponent = 0;
};

// Reads [+-] digits with at most one point (digits on at least one side),
// then optionally e or E and an optionally signed exponent that fits a
// signed 32-bit integer. Nothing else: no blanks, no grouping.
std::optional<DecimalDigits> readDecimalText(std::string_view text);

// The same syntax, as a Decimal. The coefficient has as many digits as the
// text: for texts of bounded length.
std::optional<Decimal> parseDecimal(std::string_view text);

// The shortest decimal that reads back as the same double; none for
// infinities and NaN.
std::optional<Decimal> shortestDecimal(double value);

}  // namespace qel::api
