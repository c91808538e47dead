/*
 * Checks the RLP writer against known encodings, then the reader against the writer's output and
 * against malformed input. Encoding goes from the inside out: items are appended to a payload, and
 * the list header is put before it once its length is known. Decoding goes the other way:
 * decodeItem takes one item that must fill the input, and a conversion or a ListReader then
 * interprets it. Refusals are compared by their exact text, so each case also fixes which check
 * speaks first.
 */
#include "eth/rlp.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_bytes.hpp"

namespace qel::eth {
namespace {

using testing::hexBytes;
using testing::hexOf;

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Turns results of different value types into one comparable string; the empty string means
// success.
template <class T>
std::string errorOf(const Result<T>& result) {
  return result ? std::string() : result.error().text();
}

// Published RLP examples.
TEST(RlpEncode, ByteStrings) {
  const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
  struct Case {
    Bytes value;
    std::string hex;
  };
  // Up to 55 bytes the length is part of the first byte: 0x80 + 55 = 0xb7. From 56 on, the first
  // byte is 0xb7 plus the number of length bytes, so the 56-character text starts b8 38 and 1024
  // bytes start b9 04 00. One byte below 0x80 is its own encoding, while 0x80 itself needs the
  // header 81.
  const Case cases[] = {
      {text("dog"), "83646f67"},
      {{}, "80"},
      {{0x00}, "00"},
      {{0x0f}, "0f"},
      {{0x7f}, "7f"},
      {{0x80}, "8180"},
      {text(lorem), "b838" + hexOf(text(lorem))},
      {Bytes(55, 0xaa), "b7" + std::string(110, 'a')},
      {Bytes(1024, 0x01), "b90400" + hexOf(Bytes(1024, 0x01))},
  };
  for (const Case& c : cases) EXPECT_EQ(hexOf(rlp::encodeBytes(c.value)), c.hex) << c.hex;
}

TEST(RlpEncode, Integers) {
  struct Case {
    std::uint64_t value;
    const char* hex;
  };
  // An integer is written as its big-endian bytes without leading zeros, so zero is the empty
  // string 80 and not the byte 00. Both writers must agree on each value.
  const Case cases[] = {{0, "80"},
                        {1, "01"},
                        {15, "0f"},
                        {127, "7f"},
                        {128, "8180"},
                        {1024, "820400"},
                        {0xffffff, "83ffffff"},
                        {UINT64_MAX, "88ffffffffffffffff"}};
  for (const Case& c : cases) {
    Bytes out;
    rlp::appendUint(out, c.value);
    EXPECT_EQ(hexOf(out), c.hex);
    Bytes big;
    rlp::appendBig(big, BigInt(c.value));
    EXPECT_EQ(hexOf(big), c.hex);
  }
  Bytes out;
  // 2^256 takes 33 bytes, a one and 32 zeros, so the header is 0x80 + 33 = 0xa1. It is beyond what
  // appendUint can take.
  rlp::appendBig(out, BigInt(1) << 256);
  EXPECT_EQ(hexOf(out), "a101" + std::string(64, '0'));
}

TEST(RlpEncode, Lists) {
  // encodeList expects items that are already encoded and only adds the header: two items of 4
  // bytes give 0xc0 + 8 = 0xc8.
  Bytes catDog;
  rlp::appendBytes(catDog, text("cat"));
  rlp::appendBytes(catDog, text("dog"));
  EXPECT_EQ(hexOf(rlp::encodeList(catDog)), "c88363617483646f67");
  EXPECT_EQ(hexOf(rlp::encodeList({})), "c0");

  // The set-theoretic representation of three: [ [], [[]], [ [], [[]] ] ].
  const Bytes empty = rlp::encodeList({});
  const Bytes one = rlp::encodeList(empty);
  // Payloads are joined without a header of their own: c0 and c1c0 make 3 bytes, hence c3 for two.
  // Three then holds 1 + 2 + 4 = 7 bytes, hence c7.
  Bytes twoPayload = empty;
  twoPayload.insert(twoPayload.end(), one.begin(), one.end());
  Bytes threePayload = empty;
  threePayload.insert(threePayload.end(), one.begin(), one.end());
  const Bytes two = rlp::encodeList(twoPayload);
  threePayload.insert(threePayload.end(), two.begin(), two.end());
  EXPECT_EQ(hexOf(rlp::encodeList(threePayload)), "c7c0c1c0c3c0c1c0");

  // 56 bytes of payload take the long form.
  EXPECT_EQ(hexOf(rlp::encodeList(Bytes(56, 0x01))), "f838" + hexOf(Bytes(56, 0x01)));
}

TEST(RlpDecode, ReadsWhatWasWritten) {
  Bytes payload;
  rlp::appendUint(payload, 1024);
  rlp::appendBytes(payload, Bytes(60, 0x42));
  // appendList adds the header itself, so it is given the encoded items and not a finished list.
  rlp::appendList(payload, rlp::encodeBytes(text("dog")));
  rlp::appendBig(payload, BigInt(1) << 200);
  const Bytes encoded = rlp::encodeList(payload);

  auto item = rlp::decodeItem(encoded);
  ASSERT_TRUE(item.ok()) << item.error().text();
  auto list = rlp::ListReader::of(*item);
  ASSERT_TRUE(list.ok());
  // The reader moves forward with each call, so the reads must follow the order of the appends.
  EXPECT_EQ(list->nextUint64().value(), 1024u);
  EXPECT_EQ(list->nextBytes().value(), Bytes(60, 0x42));
  auto inner = list->nextList();
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(inner->nextBytes().value(), text("dog"));
  EXPECT_TRUE(inner->finish().ok());
  EXPECT_EQ(list->nextBig().value(), BigInt(1) << 200);
  EXPECT_TRUE(list->atEnd());
  EXPECT_TRUE(list->finish().ok());
  // Reading past the end is an error of its own, even after finish has succeeded.
  EXPECT_EQ(list->next().error().text(), "rlp: list has too few items");
}

TEST(RlpDecode, RefusesNonCanonicalAndShortInput) {
  // Names the conversion to apply after decodeItem; Item means that decodeItem itself must refuse
  // the input.
  enum class As { Item, Uint64, Big, Bytes, List };
  struct Case {
    std::string hex;
    As as;
    const char* error;
  };
  // Where the form of the length is at fault, the payload is complete, so no other error can
  // apply: b837 is followed by all 55 bytes and b90038 by all 56. The headers with eight ff bytes
  // declare 2^64 - 1 bytes, where adding the header size would overflow. A lone 00 is a valid byte
  // string but no valid integer, and 89 01 00... is 2^64, nine bytes long.
  const Case cases[] = {
      {"", As::Item, "rlp: unexpected end of input"},
      {"8100", As::Item, "rlp: single byte below 0x80 must not be wrapped"},
      {"817f", As::Item, "rlp: single byte below 0x80 must not be wrapped"},
      {"b80100", As::Item, "rlp: long length form for a length below 56"},
      {"b837" + std::string(110, '0'), As::Item, "rlp: long length form for a length below 56"},
      {"f80100", As::Item, "rlp: long length form for a length below 56"},
      {"b90038" + std::string(112, '0'), As::Item, "rlp: length with leading zero bytes"},
      {"f90038" + std::string(112, '0'), As::Item, "rlp: length with leading zero bytes"},
      {"b8", As::Item, "rlp: unexpected end of input"},
      {"bf01020304", As::Item, "rlp: unexpected end of input"},
      {"83646f", As::Item, "rlp: declared length exceeds the input"},
      {"c3c0c0", As::Item, "rlp: declared length exceeds the input"},
      {"b839" + std::string(112, '0'), As::Item, "rlp: declared length exceeds the input"},
      {"bfffffffffffffffff", As::Item, "rlp: declared length exceeds the input"},
      {"ffffffffffffffffff", As::Item, "rlp: declared length exceeds the input"},
      {"8080", As::Item, "rlp: input continues after the item"},
      {"c000", As::Item, "rlp: input continues after the item"},
      {"00", As::Uint64, "rlp: integer with leading zero bytes"},
      {"820004", As::Uint64, "rlp: integer with leading zero bytes"},
      {"820004", As::Big, "rlp: integer with leading zero bytes"},
      {"89010000000000000000", As::Uint64, "rlp: integer does not fit in 64 bits"},
      {"c0", As::Uint64, "rlp: expected an integer, found a list"},
      {"c0", As::Bytes, "rlp: expected a byte string, found a list"},
      {"80", As::List, "rlp: expected a list, found a byte string"},
  };
  for (const Case& c : cases) {
    const Bytes input = hexBytes(c.hex);
    auto item = rlp::decodeItem(input);
    std::string error = errorOf(item);
    // The conversion runs only on an item that decoded; otherwise the error of decodeItem stands.
    // An Item case that decodes leaves the text empty and so fails the comparison.
    if (item) {
      switch (c.as) {
        case As::Item:
          break;
        case As::Uint64:
          error = errorOf(rlp::toUint64(*item));
          break;
        case As::Big:
          error = errorOf(rlp::toBig(*item));
          break;
        case As::Bytes:
          error = errorOf(rlp::toBytes(*item));
          break;
        case As::List:
          error = errorOf(rlp::ListReader::of(*item));
          break;
      }
    }
    EXPECT_EQ(error, c.error) << c.hex;
  }
}

TEST(RlpDecode, ShortestFormsAtTheBoundaries) {
  // 56 bytes in the long form and 55 in the short form are canonical.
  for (std::size_t size : {std::size_t{55}, std::size_t{56}, std::size_t{256}}) {
    // The three sizes give the headers b7, b838 and b90100, the last being the first length that
    // needs two bytes.
    const Bytes encoded = rlp::encodeBytes(Bytes(size, 0x99));
    auto item = rlp::decodeItem(encoded);
    ASSERT_TRUE(item.ok()) << size;
    EXPECT_EQ(item->payload.size(), size);
  }
  const Bytes input = hexBytes("8180");
  auto single = rlp::decodeItem(input);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(hexOf(single->payload), "80");
}

TEST(RlpDecode, FixedSizeStrings) {
  // With its header the string fills 20 bytes of the list, but the reported size is that of the
  // content, 19.
  const Bytes encoded = rlp::encodeList(rlp::encodeBytes(Bytes(19, 1)));
  auto list = rlp::ListReader::of(rlp::decodeItem(encoded).value());
  EXPECT_EQ(list->nextFixed<20>().error().text(), "rlp: byte string of 19 bytes, want 20");
}

}  // namespace
}  // namespace qel::eth
