/*
 * Checks the conversion between bytes or 64-bit integers and 0x-prefixed text in both directions,
 * comparing decoding failures by their exact message. The byte tests keep leading zeros and need
 * an even number of digits, while the quantity tests want the shortest form. The tests share no
 * state, and tables of cases drive those with many inputs.
 */
#include "eth/prefixed_hex.hpp"

#include <gtest/gtest.h>

#include "test_bytes.hpp"

namespace qel::eth {
namespace {

// A bare prefix stands for zero bytes and is no error. Reading takes either case, but writing
// gives lower-case digits.
TEST(PrefixedHex, DecodesEitherPrefixAndLetterCase) {
  EXPECT_EQ(decodePrefixedHex("0x").value(), Bytes{});
  EXPECT_EQ(decodePrefixedHex("0x00ff").value(), (Bytes{0x00, 0xff}));
  EXPECT_EQ(decodePrefixedHex("0XaBcD").value(), (Bytes{0xab, 0xcd}));
  EXPECT_EQ(encodePrefixedHex(Bytes{0x01, 0xab}), "0x01ab");
  EXPECT_EQ(encodePrefixedHex(Bytes{}), "0x");
}

TEST(PrefixedHex, ErrorsInOrder) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The prefix is checked first, then the length, then the digits: "0xzzz" has three digits, so
  // its bad letters are not reported.
  const Case cases[] = {
      {"", "empty hex string"},
      {"0", "hex string without 0x prefix"},
      {"f86c", "hex string without 0x prefix"},
      {"x0", "hex string without 0x prefix"},
      {"0x1", "hex string of odd length"},
      {"0xzzz", "hex string of odd length"},  // length is checked before digits
      {"0xzz", "invalid hex string"},
      {"0x0g", "invalid hex string"},
      {"0x 0", "invalid hex string"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodePrefixedHex(c.text).error().text(), c.error) << c.text;
}

TEST(PrefixedHex, FixedSize) {
  EXPECT_EQ(decodeFixedHex("0x0102", 2).value(), (Bytes{1, 2}));
  // The size counts decoded bytes, not digits: two digits make 1 byte.
  EXPECT_EQ(decodeFixedHex("0x01", 2).error().text(), "hex string of 1 bytes, want 2");
  EXPECT_EQ(decodeFixedHex("0102", 2).error().text(), "hex string without 0x prefix");
}

TEST(Quantity, WritesWithoutLeadingZeros) {
  EXPECT_EQ(encodeQuantity(0), "0x0");
  EXPECT_EQ(encodeQuantity(1), "0x1");
  EXPECT_EQ(encodeQuantity(0x400), "0x400");
  EXPECT_EQ(encodeQuantity(UINT64_MAX), "0xffffffffffffffff");
}

TEST(Quantity, Reads) {
  struct Case {
    const char* text;
    std::uint64_t value;
    const char* error;  // empty when the text is valid
  };
  // 0x10000000000000000 is 2^64, one above the largest value accepted; a lone zero digit is not a
  // leading zero.
  const Case cases[] = {
      {"0x0", 0, ""},
      {"0x1a", 26, ""},
      {"0XFF", 255, ""},
      {"0xffffffffffffffff", UINT64_MAX, ""},
      {"", 0, "hex number without 0x prefix"},
      {"12", 0, "hex number without 0x prefix"},
      {"0x", 0, "hex number without digits"},
      {"0x01", 0, "hex number with leading zero digits"},
      {"0x00", 0, "hex number with leading zero digits"},
      {"0x10000000000000000", 0, "hex number above 64 bits"},
      {"0x1g", 0, "invalid hex number"},
  };
  for (const Case& c : cases) {
    auto value = decodeQuantity(c.text);
    // The string_view compares contents; == on two const char* would compare addresses.
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(value.ok()) << c.text;
      EXPECT_EQ(*value, c.value);
    } else {
      ASSERT_FALSE(value.ok()) << c.text;
      EXPECT_EQ(value.error().text(), c.error);
    }
  }
}

}  // namespace
}  // namespace qel::eth
