/*
 * Checks the conversion of decimal amounts to whole units: the amount times ten to the power of
 * decimals, cut toward zero. ToWei gives 0 for an amount it cannot read or that is out of range.
 * parseAmountUnits returns an error that tells these two cases apart, and amountUnits applies the
 * range check to a ready Decimal.
 */
#include "api/amount/amount.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qel::api {
namespace {

// The expected units are held as text because some exceed 64 bits; the largest one here is 2^256 -
// 1.
struct WeiCase {
  const char* amount;
  std::int64_t decimals;
  const char* units;
};

// At 11 decimals, 1.123456789012 is 112345678901.2 units and loses its fraction, and 1.5e-11 is
// 1.5 units, which gives 1. A comma or a leading space makes the whole text unreadable instead of
// ending the number there.
TEST(ToWei, TextAmounts) {
  const WeiCase cases[] = {
      {"1.5", 11, "150000000000"},
      {"0.000000000001", 11, "0"},
      {"1.123456789012", 11, "112345678901"},
      {"-2.5", 11, "-250000000000"},
      {"1e3", 11, "100000000000000"},
      {".5", 11, "50000000000"},
      {"1.5e-11", 11, "1"},
      {"abc", 11, "0"},
      {"1,5", 11, "0"},
      {"", 11, "0"},
      {" 1.5", 11, "0"},
      {"1.5", 18, "1500000000000000000"},
      // toward zero on both sides
      {"1.9", 0, "1"},
      {"-1.9", 0, "-1"},
      {"-0.000000000001", 11, "0"},
      {"184467440.73709551615", 11, "18446744073709551615"},
      {"115792089237316195423570985008687907853269984665640564039457584007913129639935", 0,
       "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
      // negative decimals divide, truncating
      {"12345", -2, "123"},
      {"-12345", -2, "-123"},
      {"99", -2, "0"},
      // exponents at the ends of the range
      {"1e-2147483648", 11, "0"},
      {"0e2147483647", 11, "0"},
      {"1e2147483647", 11, "0"},  // out of range counts as 0
      {"1e2147483648", 11, "0"},  // exponent does not fit 32 bits
      {"1", std::numeric_limits<std::int64_t>::max(), "0"},
      {"1", std::numeric_limits<std::int64_t>::min(), "0"},
      {"0", std::numeric_limits<std::int64_t>::max(), "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToWei(std::string_view(c.amount), c.decimals), BigInt(c.units))
        << '"' << c.amount << "\" " << c.decimals;
}

TEST(ToWei, DecimalDoubleAndIntegerAmounts) {
  EXPECT_EQ(ToWei("1.5", 11), BigInt("150000000000"));
  EXPECT_EQ(ToWei(std::string("2"), 2), BigInt(200));
  // A Decimal is a coefficient and a power of ten, so 15 with -1 is 1.5.
  EXPECT_EQ(ToWei(Decimal(BigInt(15), -1), 11), BigInt("150000000000"));
  EXPECT_EQ(ToWei(Decimal(BigInt(-19), -1), 0), BigInt(-1));
  EXPECT_EQ(ToWei(Decimal(BigInt(1), 200), 0), BigInt(0));  // out of range
  EXPECT_EQ(ToWei(0.1, 18), BigInt("100000000000000000"));  // not 0.1000000000000000055...
  EXPECT_EQ(ToWei(1.5, 11), BigInt("150000000000"));
  EXPECT_EQ(ToWei(-2.5, 11), BigInt("-250000000000"));
  EXPECT_EQ(ToWei(1e-12, 11), BigInt(0));
  EXPECT_EQ(ToWei(std::numeric_limits<double>::infinity(), 11), BigInt(0));
  EXPECT_EQ(ToWei(std::numeric_limits<double>::quiet_NaN(), 11), BigInt(0));
  EXPECT_EQ(ToWei(std::int64_t{3}, 11), BigInt("300000000000"));
  EXPECT_EQ(ToWei(7, 2), BigInt(700));  // an int goes the integer way
  // Through the nearest double: exact up to 2^53 only.
  EXPECT_EQ(ToWei(std::int64_t{9007199254740993}, 0), BigInt("9007199254740992"));
  // The maximum is 2^63 - 1, whose nearest double is 2^63, so the result is one higher than the
  // argument.
  EXPECT_EQ(ToWei(std::numeric_limits<std::int64_t>::max(), 0), BigInt("9223372036854775808"));
}

// The exponent decides the group for two near neighbours: 1e2147483648 is unreadable because its
// exponent does not fit 32 bits, while 1e2147483647 can be read but is too large. In the last row
// 2147483647 - 2147483000 leaves an exponent of 647, which still means 648 digits.
TEST(ParseAmountUnits, ReportsUnreadableAndOutOfRangeAmounts) {
  const std::pair<const char*, std::int64_t> unreadable[] = {
      {"", 11}, {"abc", 11}, {"1,5", 11}, {" 1", 11}, {"1.2.3", 11}, {"1e2147483648", 11}};
  for (const auto& [text, decimals] : unreadable) {
    auto units = parseAmountUnits(text, decimals);
    ASSERT_FALSE(units.ok()) << text;
    EXPECT_EQ(units.error().text(), "amount is not a decimal number");
  }
  const std::pair<const char*, std::int64_t> tooLarge[] = {
      {"1e2147483647", 11},
      {"1", std::numeric_limits<std::int64_t>::max()},
      {"1e90", 11},  // 102 digits
      {"1", 100},    // 101 digits
      {"1e2147483647", -2147483000},
  };
  for (const auto& [text, decimals] : tooLarge) {
    auto units = parseAmountUnits(text, decimals);
    ASSERT_FALSE(units.ok()) << text << " " << decimals;
    EXPECT_EQ(units.error().text(), "amount is out of range");
  }
  // The largest size accepted; one more digit is refused, as the row with 100 decimals above
  // shows.
  EXPECT_EQ(*parseAmountUnits("1", 99), BigInt("1" + std::string(99, '0')));  // 100 digits
  // Here the exponent and the decimals cancel to 0, so the range check applies to their sum and
  // not to either one. A zero amount passes even when that sum is huge.
  EXPECT_EQ(*parseAmountUnits("1e2147483647", -2147483647), BigInt(1));
  EXPECT_EQ(*parseAmountUnits("0e2147483647", 2147483647), BigInt(0));
  EXPECT_EQ(*parseAmountUnits("-0.5", 0), BigInt(0));
}

TEST(ParseAmountUnits, LongFractionsAreCutWithoutBuildingTheirDigits) {
  const std::string tiny = "0." + std::string(100000, '0') + "1";
  EXPECT_EQ(*parseAmountUnits(tiny, 11), BigInt(0));
  const std::string precise = "1." + std::string(100000, '9');
  // At 2 decimals this is 199.99..., which is cut to 199 and not rounded up to 200.
  EXPECT_EQ(*parseAmountUnits(precise, 2), BigInt(199));
  const std::string manyDigits(101, '9');
  EXPECT_FALSE(parseAmountUnits(manyDigits, 0).ok());
  // The limit is on the digits of the result, not of the input: dividing by ten leaves 100 of the
  // 101 nines.
  EXPECT_EQ(*parseAmountUnits(manyDigits, -1), BigInt(std::string(100, '9')));
}

TEST(AmountUnits, DecimalValues) {
  // The value is 0.123456789, so 6 decimals give 123456.789 units, cut to 123456.
  EXPECT_EQ(*amountUnits(Decimal(BigInt(123456789), -9), 6), BigInt(123456));
  EXPECT_EQ(*amountUnits(Decimal(), std::numeric_limits<std::int64_t>::max()), BigInt(0));
  EXPECT_EQ(
      amountUnits(Decimal(BigInt(1), std::numeric_limits<std::int64_t>::max()), 0).error().text(),
      "amount is out of range");
  // The two ends of the exponent range differ: the highest is an error, while the lowest only
  // makes the amount smaller than one unit and gives 0.
  EXPECT_EQ(*amountUnits(Decimal(BigInt(1), std::numeric_limits<std::int64_t>::min()), 0),
            BigInt(0));
}

}  // namespace
}  // namespace qel::api
