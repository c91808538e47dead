/*
 * Checks the two steps from a token contract's hexadecimal count to a balance: parseHexInteger
 * reads the count as a BigInt, and tokenBalanceValue divides it by ten to the power of the token's
 * decimals. Both stay exact far beyond 64 bits, and both have limits that are tested on either
 * side.
 */
#include "api/amount/token.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace qel::api {
namespace {

TEST(ParseHexInteger, ReadsSignedHexDigitsAndNothingElse) {
  // Either letter case, a sign and leading zeros are accepted, but not a 0x prefix. Sixty-four f
  // digits make 2^256 - 1.
  const std::pair<const char*, const char*> readable[] = {
      {"00000000000000000000000000000000000000000000000014d1120d7b160000", "1500000000000000000"},
      {"14D1120D7B160000", "1500000000000000000"},
      {"+ff", "255"},
      {"-ff", "-255"},
      {"0", "0"},
      {"-0", "0"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
  };
  for (const auto& [text, value] : readable) {
    const auto read = parseHexInteger(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, BigInt(value)) << text;
  }
  const char* const unreadable[] = {"", "+", "-", "0x14d1120d7b160000", " ff", "ff ", "fg", "--1"};
  for (const char* text : unreadable) EXPECT_FALSE(parseHexInteger(text).has_value()) << text;
}

TEST(ParseHexInteger, BoundsSignificantDigitsOnly) {
  // The limit applies after leading zeros are dropped: 100000 zeros and a 1 still read as 1, while
  // one f too many is refused.
  const std::string longest(kMaxTokenHexDigits, 'f');
  EXPECT_TRUE(parseHexInteger(longest).has_value());
  EXPECT_FALSE(parseHexInteger(longest + "f").has_value());
  EXPECT_EQ(*parseHexInteger(std::string(100000, '0') + "1"), BigInt(1));
}

TEST(TokenBalance, ShiftsTheCountByTheDecimals) {
  const BigInt count("1500000000000000000");
  // The count is 15 * 10^17, so 255 decimals give 15 * 10^-238: 236 zeros after the point, then
  // 15. Negative decimals multiply instead.
  const std::pair<std::int64_t, std::string> cases[] = {
      {18, "1.5"},
      {0, "1500000000000000000"},
      {20, "0.015"},
      {-2, "150000000000000000000"},
      {255, "0." + std::string(236, '0') + "15"},
  };
  for (const auto& [dec, text] : cases)
    EXPECT_EQ(tokenBalanceValue(count, dec).toString(), text) << dec;
  EXPECT_EQ(tokenBalanceValue(BigInt(-15), 1).toString(), "-1.5");
}

TEST(TokenBalance, DecimalsBeyondTheErc20RangeGiveZero) {
  const BigInt count("1500000000000000000");
  // 256 either way is the first value out of range, and the result is zero rather than a clamped
  // shift. The int64 minimum is tried because its negation does not fit the type. At -255 the
  // shift still applies: 17 + 255 = 272 zeros.
  EXPECT_EQ(tokenBalanceValue(count, 256).toString(), "0");
  EXPECT_EQ(tokenBalanceValue(count, -256).toString(), "0");
  EXPECT_EQ(tokenBalanceValue(count, std::numeric_limits<std::int64_t>::min()).toString(), "0");
  EXPECT_EQ(tokenBalanceValue(count, -255).toString(), "15" + std::string(272, '0'));
}

}  // namespace
}  // namespace qel::api
