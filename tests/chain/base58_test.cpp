#include "chain/base58.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;

struct EncodeCase {
  Bytes input;
  std::string text;
};

// Inputs without leading zero bytes whose fixed width equals their digit
// count read like standard Bitcoin base58 vectors.
TEST(Base58, EncodeAddrFixedWidth) {
  const EncodeCase cases[] = {
      {Bytes(32, 0), std::string(44, '1')},
      {concat({Bytes(31, 0), hex("01")}), std::string(43, '1') + "2"},
      {concat({Bytes(31, 0), hex("39")}), std::string(43, '1') + "z"},
      {concat({Bytes(31, 0), hex("3a")}), std::string(42, '1') + "21"},
      {Bytes(32, 0xff), "JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG"},
      {Bytes(asBytes("Hello World!").begin(), asBytes("Hello World!").end()), "2NEpo7TZRRrLZSi2U"},
      {Bytes(asBytes("The quick brown fox jumps over the lazy dog.").begin(),
             asBytes("The quick brown fox jumps over the lazy dog.").end()),
       "USm3fpXnKG5EUBx2ndxBDMPVciP5hGey2Jh4NDv6gmeo1LkMeiKrLJUUBk6Z"},
      {{}, "1"},
      {hex("00"), "11"},
      {hex("0000000001"), "1111112"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeAddr(c.input), c.text) << c.text;
}

TEST(Base58, EncodeAddrKeepsDigitsBeyondTheWidth) {
  // 250 bytes get a width of 341, but 2^2000-1 needs 342 digits.
  const Bytes input(250, 0xff);
  const std::string text = EncodeAddr(input);
  EXPECT_EQ(text.size(), 342u);
  EXPECT_EQ(Decode(text), input);
}

TEST(Base58, EncodeAddrOf32BytesIsAlways44Characters) {
  Bytes value(32);
  for (int i = 0; i < 64; ++i) {
    for (std::size_t j = 0; j < value.size(); ++j)
      value[j] = static_cast<std::uint8_t>((i * 37 + j * 11) ^ (j << i % 8));
    const std::string text = EncodeAddr(value);
    ASSERT_EQ(text.size(), 44u);
    EXPECT_EQ(DecodeAddr(text), value);
  }
}

TEST(Base58, DecodeAddr) {
  EXPECT_EQ(DecodeAddr(std::string(44, '1')), Bytes(32, 0));
  EXPECT_EQ(DecodeAddr("2"), concat({Bytes(31, 0), hex("01")}));
  EXPECT_EQ(DecodeAddr(""), Bytes(32, 0));
  EXPECT_EQ(DecodeAddr("JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG"), Bytes(32, 0xff));
  // 2^256 needs 33 bytes.
  EXPECT_TRUE(DecodeAddr("JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFH").empty());
  EXPECT_TRUE(DecodeAddr("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz").empty());
  for (char bad : {'0', 'O', 'I', 'l', ' ', '+'}) {
    std::string text(44, '2');
    text[20] = bad;
    EXPECT_TRUE(DecodeAddr(text).empty()) << bad;
  }
}

TEST(Base58, DecodeVariableLength) {
  EXPECT_EQ(Decode("1112"), hex("00000001"));
  EXPECT_EQ(Decode("11"), hex("0000"));
  EXPECT_TRUE(Decode("").empty());
  EXPECT_TRUE(Decode("0").empty());
  EXPECT_TRUE(Decode("112l").empty());
  EXPECT_EQ(Decode("2NEpo7TZRRrLZSi2U"),
            Bytes(asBytes("Hello World!").begin(), asBytes("Hello World!").end()));
  EXPECT_EQ(Decode("21"), hex("3a"));
}

// Bitcoin Core's base58_encode_decode.json vectors: one "1" per leading
// zero byte, no padding.
TEST(Base58, EncodeVariableLength) {
  const EncodeCase cases[] = {
      {{}, ""},
      {hex("61"), "2g"},
      {hex("626262"), "a3gV"},
      {hex("636363"), "aPEr"},
      {Bytes(asBytes("simply a long string").begin(), asBytes("simply a long string").end()),
       "2cFupjhnEsSn59qHXstmK2ffpLv2"},
      {hex("00eb15231dfceb60925886b67d065299925915aeb172c06647"),
       "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
      {hex("516b6fcd0f"), "ABnLTmg"},
      {hex("bf4f89001e670274dd"), "3SEo3LWLoPntC"},
      {hex("572e4794"), "3EFU7m"},
      {hex("ecac89cad93923c02321"), "EJDM8drfXA6uyA"},
      {hex("10c8511e"), "Rt5zm"},
      {hex("00000000000000000000"), "1111111111"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base58Encode(c.input), c.text) << c.text;
    EXPECT_EQ(Decode(c.text), c.input) << c.text;
  }
}

// A 64-byte ed25519 key (seed and public key) comes back whole from Decode,
// leading zero bytes included, and its text is long enough (71 characters or
// more) to be read as base58 by the native transfer.
TEST(Base58, EncodeVariableLengthRoundTripsKeys) {
  for (std::size_t leadingZeros : {0u, 1u, 5u, 32u}) {
    Bytes key(64);
    for (std::size_t j = 0; j < key.size(); ++j)
      key[j] = j < leadingZeros ? 0 : static_cast<std::uint8_t>(j * 29 + 7);
    const std::string text = base58Encode(key);
    EXPECT_GE(text.size(), 71u) << leadingZeros;
    EXPECT_EQ(text.find_first_not_of('1'), leadingZeros);
    EXPECT_EQ(Decode(text), key) << leadingZeros;
  }
}

// Every length, so that every split of the bytes into the encoder's
// 32-bit limbs is met: base58Encode and Decode undo each other, values
// with high bits, low bits and leading zero bytes alike.
TEST(Base58, EncodeRoundTripsEveryLength) {
  for (std::size_t size = 1; size <= 70; ++size) {
    for (std::uint8_t fill : {0x01, 0x80, 0xff}) {
      Bytes value(size, fill);
      value[0] = static_cast<std::uint8_t>(size % 3 == 0 ? 0 : fill);
      EXPECT_EQ(Decode(base58Encode(value)), value) << size << " " << int(fill);
    }
  }
}

TEST(Base58, DecodeTable) {
  EXPECT_EQ(b58[static_cast<unsigned char>('1')], 0);
  EXPECT_EQ(b58[static_cast<unsigned char>('z')], 57);
  EXPECT_EQ(b58[static_cast<unsigned char>('0')], 255);
  int digits = 0;
  for (auto entry : b58) digits += entry != 255;
  EXPECT_EQ(digits, 58);
}

}  // namespace
}  // namespace qel::chain
