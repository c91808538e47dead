#include "crypto/hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex_digit.hpp"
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
  for (const Case& c :
       {Case{"abc", "odd length hex string"}, Case{"0x00", "invalid byte in hex string"},
        Case{"zz", "invalid byte in hex string"}}) {
    auto r = fromHex(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text(), c.error);
  }
}

// The secret readers give what the public ones give, on every kind of text:
// digits of both cases, odd lengths, bad digits early and late, the "0x"
// that the key texts may carry (the callers drop it before, or refuse it),
// and bytes next to the digits' ranges ('/' ':' '@' 'G' '`' 'g' and their
// 0x80 twins), where a branch-free decoder could slip.
TEST(SecretHex, ReadsAsThePublicReaderOnATableOfTexts) {
  const std::string odd = "odd length hex string", bad = "invalid byte in hex string";
  struct Case {
    std::string text;
    std::string strict;   // toHex of fromHex, or its error
    std::string leading;  // toHex of leadingHexBytes
  };
  const std::vector<Case> cases = {
      {"a", odd, ""},
      {"abc", odd, "ab"},
      {"ab z1", odd, "ab"},
      {std::string(64, 'f') + "0", odd, std::string(64, 'f')},
      {"0x12", bad, ""},
      {"0X12", bad, ""},
      {"120x", bad, "12"},
      {"12zz", bad, "12"},
      {"12g4", bad, "12"},
      {"zz00", bad, ""},
      {"00/0", bad, "00"},
      {"00:0", bad, "00"},
      {"00@0", bad, "00"},
      {"00G0", bad, "00"},
      {"00`0", bad, "00"},
      {std::string("00") + '\xb0' + '0', bad, "00"},
      {std::string("00") + '\xe1' + '0', bad, "00"},
      {std::string("00") + '\xc1' + '0', bad, "00"},
      {std::string("00") + '\0' + '0', bad, "00"},
      {"", "", ""},
      {"00ff10Ab", "00ff10ab", "00ff10ab"},
      {"ABcdEF", "abcdef", "abcdef"},
      {"0A0b", "0a0b", "0a0b"},
  };
  const auto shown = [](const auto& result) {
    return result ? toHex(result->view()) : result.error().text();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto strict = fromHex(c.text);
    EXPECT_EQ(strict ? toHex(*strict) : strict.error().text(), c.strict);
    EXPECT_EQ(shown(secretFromHex(c.text)), c.strict);
    EXPECT_EQ(toHex(leadingHexBytes(c.text)), c.leading);
    EXPECT_EQ(toHex(secretLeadingHexBytes(c.text).view()), c.leading);
  }
}

// Every byte value, as either digit of a pair: the secret reader takes
// exactly the public reader's digits, with their values.
TEST(SecretHex, EveryByteReadsAsThePublicDigitReaderReadsIt) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    for (const std::string& text : {std::string{c, '7'}, std::string{'7', c}}) {
      const auto plain = fromHex(text);
      const auto secret = secretFromHex(text);
      ASSERT_EQ(plain.ok(), secret.ok());
      ASSERT_EQ(plain.ok(), hexDigitValue(c) >= 0);
      if (plain) {
        EXPECT_EQ(*plain, Bytes(secret->view().begin(), secret->view().end()));
      }
    }
  }
}

TEST(SecretBytes, ShrinkKeepsTheBufferAndWipesTheTail) {
  SecretBytes key(Bytes{1, 2, 3, 4});
  const std::uint8_t* buffer = key.data();
  key.shrink(1);
  ASSERT_EQ(key.data(), buffer);
  EXPECT_EQ(key.size(), 1u);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 0, 0, 0}));
}

TEST(Wipe, ClearsBytes) {
  Bytes secret{1, 2, 3, 4};
  secureWipe(secret);
  EXPECT_EQ(secret, (Bytes{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qel::crypto
