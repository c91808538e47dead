// ToWei and the strict parseAmountUnits on arbitrary amounts and decimals.
// The first byte chooses the decimals: 0xff takes the next 8 bytes as a
// signed 64-bit count (little-endian), any other byte b gives b - 128. The
// rest is the amount text.
//
// The result is checked against exact arithmetic on the decimal value:
// truncation toward zero of coefficient x 10^(exponent + decimals), refused
// exactly when it has more than kMaxAmountDigits digits. The decimal text
// form of the amount reads back as the same value. The first 8 bytes of the
// text, as a unit count, give a coin text that must match a reference
// computed with the x87 extended format, and a balance text of at most six
// decimals.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "api/amount/amount.hpp"
#include "api/amount/decimal.hpp"
#include "api/amount/text.hpp"
#include "fuzz_support.hpp"

using namespace qel;
using api::BigInt;

namespace {

// Decimal texts of exponents beyond this are too long to build.
constexpr std::int64_t kShownExponent = 1000;

std::size_t digitCount(const BigInt& value) {
  return value.is_zero() ? 0 : BigInt(boost::multiprecision::abs(value)).str().size();
}

BigInt powerOfTen(__int128 exponent) {
  return boost::multiprecision::pow(BigInt(10), static_cast<unsigned>(exponent));
}

// The digits of coefficient x 10^shift truncated toward zero, or none when
// it has more than kMaxAmountDigits digits. Large shifts are decided from
// the digit count alone.
std::optional<BigInt> exactUnits(const BigInt& coefficient, __int128 shift) {
  const auto length = static_cast<__int128>(digitCount(coefficient));
  if (length == 0) return BigInt(0);
  if (shift >= 0) {
    if (length + shift > static_cast<__int128>(api::kMaxAmountDigits)) return std::nullopt;
    return coefficient * powerOfTen(shift);
  }
  if (-shift >= length) return BigInt(0);
  BigInt units = coefficient / powerOfTen(-shift);  // cpp_int division truncates toward zero
  if (digitCount(units) > api::kMaxAmountDigits) return std::nullopt;
  return units;
}

void checkAgainstExact(std::string_view text, std::int64_t decimals) {
  const auto result = api::parseAmountUnits(text, decimals);
  const auto amount = api::parseDecimal(text);
  if (!amount) {
    QEL_FUZZ_CHECK(!result.ok() && result.error().text() == "amount is not a decimal number");
    QEL_FUZZ_CHECK(api::ToWei(text, decimals) == 0);
    return;
  }
  QEL_FUZZ_CHECK(api::ToWei(*amount, decimals) == api::ToWei(text, decimals));
  const auto exact =
      exactUnits(amount->coefficient(), static_cast<__int128>(amount->exponent()) + decimals);
  if (!exact) {
    QEL_FUZZ_CHECK(!result.ok() && result.error().text() == "amount is out of range");
    QEL_FUZZ_CHECK(api::ToWei(text, decimals) == 0);
  } else {
    QEL_FUZZ_CHECK(result.ok() && *result == *exact);
    QEL_FUZZ_CHECK(api::ToWei(text, decimals) == *exact);
  }

  if (amount->exponent() >= -kShownExponent && amount->exponent() <= kShownExponent) {
    const std::string shown = amount->toString();
    QEL_FUZZ_CHECK(shown.find_first_of("eE+") == std::string::npos);
    QEL_FUZZ_CHECK(api::parseDecimal(shown) == amount);
  }
}

// The coin text by other means: x87 extended division (64-bit significand,
// to nearest), then the C library's exact decimal rounding to 10
// significant digits, then the decimal text form.
std::string referenceCoinText(std::uint64_t units) {
  static_assert(std::numeric_limits<long double>::digits == 64);
  const long double q = static_cast<long double>(units) / 100000000000.0L;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9Le", q);
  return api::parseDecimal(buffer).value().toString();
}

void checkUnitTexts(std::uint64_t units) {
  const std::string coins = api::bigIntToString(units);
  QEL_FUZZ_CHECK(coins == referenceCoinText(units));
  const std::string balance = api::balanceText(units);
  QEL_FUZZ_CHECK(api::parseDecimal(balance).has_value());
  const auto point = balance.find('.');
  QEL_FUZZ_CHECK(point == std::string::npos || balance.size() - point - 1 <= 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::int64_t decimals = static_cast<std::int64_t>(data[0]) - 128;
  std::size_t used = 1;
  if (data[0] == 0xff && size >= 9) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{data[1 + i]} << (8 * i);
    std::memcpy(&decimals, &bits, sizeof decimals);
    used = 9;
  }
  const std::string_view text = fuzz::asText(fuzz::inputView(data + used, size - used));
  checkAgainstExact(text, decimals);

  std::uint64_t units = 0;
  std::memcpy(&units, data + used, std::min<std::size_t>(8, size - used));
  checkUnitTexts(units);
  double amount = 0;
  std::memcpy(&amount, &units, sizeof amount);
  (void)api::ToWei(amount, decimals);
  return 0;
}
