/*
 * Checks hex conversion in both directions and that secureWipe zeroes a buffer.
 */
#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "crypto/wipe.hpp"

namespace qel::crypto {
namespace {

// Decoding takes both letter cases, but encoding writes lower case, so "Ab" comes back as "ab".
TEST(Hex, RoundTripAndCase) {
  auto bytes = fromHex("00ff10Ab");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, (Bytes{0x00, 0xff, 0x10, 0xab}));
  EXPECT_EQ(toHex(*bytes), "00ff10ab");
  EXPECT_EQ(toHex({}), "");
}

TEST(Hex, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A "0x" prefix is not skipped: its x counts as an invalid digit.
  for (const Case& c : {Case{"abc", "odd length hex string"},
                        Case{"0x00", "invalid byte in hex string"},
                        Case{"zz", "invalid byte in hex string"}}) {
    auto r = fromHex(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text(), c.error);
  }
}

TEST(Wipe, ClearsBytes) {
  Bytes secret{1, 2, 3, 4};
  secureWipe(secret);
  EXPECT_EQ(secret, (Bytes{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qel::crypto
