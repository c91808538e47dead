/*
 * Exercises an exact decimal number, a BigInt coefficient times a power of ten, from both sides.
 * Values go out through toString and ==, and come in from text through readDecimalText and
 * parseDecimal or from a double through shortestDecimal. The reader's raw parts (sign, digits,
 * exponent) are checked first, then the value parseDecimal makes of such text.
 */
#include "api/amount/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qel::api {
namespace {

struct TextCase {
  // Kept as text because the last case has 78 digits, more than a built-in integer holds; with
  // exponent -77 its point falls after the first digit.
  const char* coefficient;
  std::int64_t exponent;
  const char* text;
};

TEST(Decimal, TextFormHasNoExponentAndNoTrailingZeros) {
  // Zero prints as "0" whatever its exponent. Otherwise the exponent moves the point:
  // 1500000000000000000 at -20 is 0.015.
  const TextCase cases[] = {
      {"15", -1, "1.5"},
      {"0", 0, "0"},
      {"0", -5, "0"},
      {"0", 7, "0"},
      {"5", -5, "0.00005"},
      {"1000", 0, "1000"},
      {"1", 3, "1000"},
      {"-25", -1, "-2.5"},
      {"1500", -3, "1.5"},
      {"150000", -2, "1500"},
      {"-1", -1, "-0.1"},
      {"123456789", -9, "0.123456789"},
      {"123456789", -4, "12345.6789"},
      {"1500000000000000000", -18, "1.5"},
      {"1500000000000000000", -20, "0.015"},
      {"1500000000000000000", 0, "1500000000000000000"},
      {"115792089237316195423570985008687907853269984665640564039457584007913129639935", -77,
       "1.15792089237316195423570985008687907853269984665640564039457584007913129639935"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decimal(BigInt(c.coefficient), c.exponent).toString(), c.text)
        << c.coefficient << "e" << c.exponent;
  EXPECT_EQ(Decimal().toString(), "0");
}

TEST(Decimal, EqualValuesCompareEqual) {
  // Equality goes by value, not by fields: 150e-2 and 15e-1 are both 1.5.
  EXPECT_EQ(Decimal(BigInt(150), -2), Decimal(BigInt(15), -1));
  EXPECT_EQ(Decimal(BigInt(0), 5), Decimal());
  EXPECT_EQ(Decimal(BigInt(1), 3), Decimal(BigInt(1000)));
  EXPECT_FALSE(Decimal(BigInt(15), -1) == Decimal(BigInt(-15), -1));
  EXPECT_FALSE(Decimal(BigInt(15), -1) == Decimal(BigInt(15), -2));
}

struct ReadCase {
  const char* text;
  bool negative;
  // Leading zeros are dropped, so zero leaves no digits at all; the sign stands apart, which lets
  // "-0" still read as negative.
  const char* digits;
  std::int64_t exponent;
};

TEST(Decimal, ReadsTheDecimalTextSyntax) {
  // The exponent is the written one less the count of fraction digits: "1.5e-11" gives -11 - 1 =
  // -12. The written one may span the signed 32-bit range, and its leading zeros do not count.
  const ReadCase cases[] = {
      {"1.5", false, "15", -1},
      {"+1.5", false, "15", -1},
      {"-2.5", true, "25", -1},
      {".5", false, "5", -1},
      {"5.", false, "5", 0},
      {"007", false, "7", 0},
      {"0.000", false, "", -3},
      {"-0", false, "", 0},
      {"1e3", false, "1", 3},
      {"1E+3", false, "1", 3},
      {"1.5e-11", false, "15", -12},
      {"1e2147483647", false, "1", 2147483647},
      {"1e-2147483648", false, "1", -2147483648LL},
      {"1e0000000000000000000001", false, "1", 1},
  };
  for (const auto& c : cases) {
    const auto read = readDecimalText(c.text);
    // Stops here on a failed read, since the lines below dereference the optional.
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(read->negative, c.negative) << c.text;
    EXPECT_EQ(read->digits, c.digits) << c.text;
    EXPECT_EQ(read->exponent, c.exponent) << c.text;
  }
}

TEST(Decimal, RefusesEverythingElse) {
  // The whole text must match: no spaces around it, at least one ASCII digit before any exponent,
  // and digits after an "e". The two long exponents are one past each end of the accepted range.
  const char* const texts[] = {
      "",     ".",     "+",   "-.",  "abc", "1,5",          " 1",
      "1 ",   "1.2.3", "1e",  "1e+", "e5",  "1e2147483648", "1e-2147483649",
      "0x10", "1.5f",  "--1", "inf", "NaN", "1e5.",         "\xef\xbc\x91" /* a full-width 1 */};
  for (const char* text : texts) EXPECT_FALSE(readDecimalText(text).has_value()) << text;
}

TEST(Decimal, ParseGivesTheExactValue) {
  EXPECT_EQ(parseDecimal("1.000000")->toString(), "1");
  EXPECT_EQ(parseDecimal("-0.000012")->toString(), "-0.000012");
  // 125 times 10^(-1 + 2) is 1250.
  EXPECT_EQ(*parseDecimal("12.5e2"), Decimal(BigInt(1250)));
  EXPECT_EQ(parseDecimal("1.")->toString(), "1");
  EXPECT_FALSE(parseDecimal("x").has_value());
}

TEST(Decimal, ShortestDecimalOfADouble) {
  // The literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold, so the compiler
  // already rounds it to the even neighbour. Negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {1e22, "10000000000000000000000"},
      {0.0, "0"},
      {-0.0, "0"},
      {9007199254740993.0, "9007199254740992"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) {
    const auto decimal = shortestDecimal(value);
    ASSERT_TRUE(decimal.has_value()) << value;
    EXPECT_EQ(decimal->toString(), text) << value;
  }
  // The smallest positive double. It is compared as a value because its plain text would run to
  // 324 decimal places.
  EXPECT_EQ(*shortestDecimal(5e-324), Decimal(BigInt(5), -324));
  EXPECT_FALSE(shortestDecimal(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(shortestDecimal(std::numeric_limits<double>::quiet_NaN()).has_value());
}

}  // namespace
}  // namespace qel::api
