/*
 * Checks how a 64-bit count of units, 10^11 to the coin, becomes text. The coin text is rounded to
 * ten significant digits; the balance is that text cut, not rounded, after six decimals, so
 * rounding comes first and cutting second. Fixed tables pin the edges, and on x86-64 random counts
 * are compared with long double arithmetic.
 */
#include "api/amount/text.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace qel::api {
namespace {

struct TextCase {
  std::uint64_t units;
  const char* coin;
  const char* balance;
};

TEST(AmountText, CoinAndBalanceTexts) {
  // 99999999999 first rounds to the coin text "1", so its balance is "1" and not 0.999999.
  // 12345678905 and 123456789050 both lie halfway between two ten-digit texts, yet the first goes
  // up and the second down: the side on which the 64-bit quotient falls decides.
  const TextCase cases[] = {
      {0, "0", "0"},
      {1, "0.00000000001", "0"},
      {1234567, "0.00001234567", "0.000012"},
      {5000000, "0.00005", "0.00005"},
      {12345678, "0.00012345678", "0.000123"},
      {12345678905, "0.1234567891", "0.123456"},
      {50000000000, "0.5", "0.5"},
      {100000000000, "1", "1"},
      {100000012345, "1.000000123", "1"},
      {150000000000, "1.5", "1.5"},
      {123456789012345, "1234.56789", "1234.56789"},
      {99999999999999, "1000", "1000"},
      {12345678901234567890u, "123456789", "123456789"},
      {18446744073709551615u, "184467440.7", "184467440.7"},
      // more of the same rules
      {123456789050, "1.23456789", "1.234567"},
      {100000, "0.000001", "0.000001"},
      {99999, "0.00000099999", "0"},
      {10, "0.0000000001", "0"},
      {9999999999, "0.09999999999", "0.099999"},
      {99999999999, "1", "1"},  // eleven nines round up
      {999999999999, "10", "10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bigIntToString(c.units), c.coin) << c.units;
    EXPECT_EQ(balanceText(c.units), c.balance) << c.units;
    EXPECT_EQ(balanceValue(c.units).toString(), c.balance) << c.units;
  }
}

TEST(AmountText, BalanceBelowOneMillionthIsZero) {
  // Takes every count up to 1000, then steps of 97 to stay quick. The stride passes from 99940 to
  // 100037, so the last count below the limit is checked by itself afterwards.
  for (std::uint64_t units = 1; units < 100000; units += units < 1000 ? 1 : 97)
    ASSERT_EQ(balanceText(units), "0") << units;
  EXPECT_EQ(balanceText(99999), "0");
  EXPECT_EQ(balanceText(100000), "0.000001");
}

// On x86-64, long double is the x87 format with its 64-bit significand and
// glibc prints its exact value rounded to nearest, ties to even: an
// independent reckoning of the coin text.
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
std::string viaExtended(std::uint64_t units) {
  // A 64-bit count and 1e11 both fit the 64-bit significand exactly, so the division is the only
  // step here that rounds.
  const long double q = static_cast<long double>(units) / 1e11L;
  char buffer[64];
  // One digit before the point and nine after make ten significant digits. parseDecimal then reads
  // the exponent form, and toString drops the exponent and trailing zeros: 5.000000000e-05 becomes
  // 0.00005.
  std::snprintf(buffer, sizeof buffer, "%.9Le", q);
  return parseDecimal(buffer)->toString();
}

TEST(AmountText, CoinTextAgreesWithTheX87Format) {
  // The fixed seed gives the same counts on each run, so a failure can be repeated.
  std::mt19937_64 random(20210930);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t units = random();
    // The shift is 0 to 63; a shift by 64 would be undefined for this type.
    units >>= random() % 64;  // every order of magnitude
    ASSERT_EQ(bigIntToString(units), units == 0 ? "0" : viaExtended(units)) << units;
  }
  for (std::uint64_t units :
       {std::uint64_t{1}, std::uint64_t{12345678905}, std::uint64_t{123456789050},
        std::uint64_t{99999999999999}, std::numeric_limits<std::uint64_t>::max()})
    EXPECT_EQ(bigIntToString(units), viaExtended(units)) << units;
}
#endif

TEST(AmountText, StringEndLen) {
  // The cut works on characters, not on numbers: it keeps at most six after the first point and
  // ends early at a second point. Nothing is rounded and trailing zeros stay, so "1.000000123"
  // gives "1.000000", where the balance text for that amount is "1".
  const std::pair<const char*, const char*> cases[] = {
      {"0.00001234567", "0.000012"},
      {"1234.56789", "1234.56789"},
      {"1.000000123", "1.000000"},
      {"123456789", "123456789"},
      {"1.", "1."},
      {".1234567", ".123456"},
      {"1.2.3", "1.2"},
      {"1.1234567.9", "1.123456"},
      {"", ""},
      {"abc.defghij", "abc.defghi"},
  };
  for (const auto& [text, cut] : cases) EXPECT_EQ(StringEndLen(text), cut) << text;
}

}  // namespace
}  // namespace qel::api
