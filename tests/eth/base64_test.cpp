/*
 * Tests the standard base64 alphabet with mandatory padding, in both directions. Known vectors and
 * a run over all byte values check that decoding undoes encoding, and a table of malformed texts
 * fixes the character index that a refusal must name.
 */
#include "eth/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel::eth {
namespace {

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors) {
  // The lengths cover the three padding cases: one left-over byte gives two pad characters, two
  // give one, and a full group of three gives none.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(text(plain)), encoded);
    auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded;
    EXPECT_EQ(*decoded, text(plain));
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  const std::string encoded = base64Encode(all);
  // Proves that the input reaches the two alphabet characters that differ in the URL variant.
  EXPECT_NE(encoded.find('+'), std::string::npos);
  EXPECT_NE(encoded.find('/'), std::string::npos);
  EXPECT_EQ(base64Decode(encoded).value(), all);
}

TEST(Base64, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The index counts from 0 and points at the first offending character, or at the end of the text
  // when characters run out: "Zg" has indexes 0 and 1, so the error names 2.
  const Case cases[] = {
      {"Zg", "invalid base64 at character 2"},  // padding required
      {"Zg=", "invalid base64 at character 3"},
      {"Zm9vY", "invalid base64 at character 5"},
      {"Zm9v\nYmFy", "invalid base64 at character 4"},
      {"Zg==Zg==", "invalid base64 at character 2"},  // padding only at the end
      {"Z===", "invalid base64 at character 1"},
      {"Zm-v", "invalid base64 at character 2"},  // URL alphabet is not standard
      {"Zm_v", "invalid base64 at character 2"},
      {"=Zm9", "invalid base64 at character 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(base64Decode(c.text).error().text(), c.error) << c.text;
}

}  // namespace
}  // namespace qel::eth
