#include "api/amount/text.hpp"

namespace qel::api {
namespace {

using boost::multiprecision::msb;

const BigInt& unitsPerQel() {
  static const BigInt value(kUnitsPerQel);
  return value;
}

BigInt powerOfTen(unsigned exponent) {
  return boost::multiprecision::pow(BigInt(10), exponent);
}

// numerator / denominator rounded to an integer, to nearest, ties to even.
BigInt roundHalfEven(const BigInt& numerator, const BigInt& denominator) {
  BigInt quotient;
  BigInt remainder;
  boost::multiprecision::divide_qr(numerator, denominator, quotient, remainder);
  const BigInt rest = denominator - remainder;  // compare remainder with half the denominator
  if (remainder > rest || (remainder == rest && boost::multiprecision::bit_test(quotient, 0)))
    ++quotient;
  return quotient;
}

// A positive binary number significand x 2^-shift.
struct Binary {
  BigInt significand;
  unsigned shift = 0;
};

// units / 10^11 with a 64-bit significand in [2^63, 2^64).
Binary toExtended(std::uint64_t units) {
  const BigInt low = BigInt(1) << 63;
  const BigInt high = BigInt(1) << 64;
  // units < 2^64 and 10^11 > 2^36, so the shift is positive.
  Binary q;
  q.shift = 63 - msb(units) + msb(unitsPerQel());
  while ((BigInt(units) << q.shift) / unitsPerQel() >= high) --q.shift;
  while ((BigInt(units) << q.shift) / unitsPerQel() < low) ++q.shift;
  q.significand = roundHalfEven(BigInt(units) << q.shift, unitsPerQel());
  if (q.significand == high) {  // rounding carried into a new bit
    q.significand = low;
    --q.shift;
  }
  return q;
}

// Compares significand x 2^-shift with 10^power.
bool atLeastPowerOfTen(const Binary& q, int power) {
  if (power >= 0) return q.significand >= (powerOfTen(static_cast<unsigned>(power)) << q.shift);
  return q.significand * powerOfTen(static_cast<unsigned>(-power)) >= (BigInt(1) << q.shift);
}

// The exact value of q rounded to `digits` significant decimal digits.
Decimal roundSignificant(const Binary& q, int digits) {
  // q < 2^64 / 10^11 < 10^9; q >= 10^-11 rounded down, > 10^-12.
  int power = 9;
  while (power > -13 && !atLeastPowerOfTen(q, power)) --power;
  const int scale = digits - 1 - power;  // q x 10^scale has `digits` integer digits
  BigInt numerator = q.significand;
  BigInt denominator = BigInt(1) << q.shift;
  if (scale >= 0)
    numerator *= powerOfTen(static_cast<unsigned>(scale));
  else
    denominator *= powerOfTen(static_cast<unsigned>(-scale));
  return Decimal(roundHalfEven(numerator, denominator), -scale);
}

}  // namespace

std::string bigIntToString(std::uint64_t units) {
  if (units == 0) return "0";
  return roundSignificant(toExtended(units), 10).toString();
}

std::string StringEndLen(std::string_view text) {
  const auto point = text.find('.');
  if (point == std::string_view::npos) return std::string(text);
  std::string_view second = text.substr(point + 1);
  second = second.substr(0, std::min(second.find('.'), std::size_t{6}));
  std::string out(text.substr(0, point));
  out.push_back('.');
  out.append(second);
  return out;
}

Decimal balanceValue(std::uint64_t units) {
  // The coin text always reads back; the fallback only guards the contract.
  return parseDecimal(StringEndLen(bigIntToString(units))).value_or(Decimal());
}

std::string balanceText(std::uint64_t units) {
  return balanceValue(units).toString();
}

}  // namespace qel::api
