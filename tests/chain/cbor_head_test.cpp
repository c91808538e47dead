/*
 * Checks the CBOR head codec and the byte source and sink under it, by exact bytes in both
 * directions. Tables of hex strings drive the head tests: one table is written to a sink and read
 * back, another lists inputs that must be refused with a given error text. The item tests then
 * build on heads, for integers and byte strings, where a caller's own text reports a wrong major
 * type. The last tests fix how the source and sink treat the buffer they are given.
 */
#include "chain/cbor_head.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "test_support.hpp"

namespace qel::chain::cbor {
namespace {

using testing::hex;

// One head and its encoding in hex. The first byte is the major type shifted left by five, plus
// either the value itself up to 23 or 24 to 27 for an argument of 1, 2, 4 or 8 bytes. For {2, 32}
// that is 0x40 + 24 = 0x58, followed by 0x20.
struct HeadCase {
  std::uint8_t major;
  std::uint64_t value;
  const char* bytes;
};

// Shortest forms at every width boundary (RFC 8949, Appendix A values).
const HeadCase kHeads[] = {
    {0, 0, "00"},
    {0, 23, "17"},
    {0, 24, "1818"},
    {0, 255, "18ff"},
    {0, 256, "190100"},
    {0, 21000, "195208"},
    {0, 65535, "19ffff"},
    {0, 65536, "1a00010000"},
    {0, 1000000, "1a000f4240"},
    {0, 4294967295, "1affffffff"},
    {0, 4294967296, "1b0000000100000000"},
    {0, 1000000000000, "1b000000e8d4a51000"},
    {0, std::numeric_limits<std::uint64_t>::max(), "1bffffffffffffffff"},
    {2, 0, "40"},
    {2, 21, "55"},
    {2, 32, "5820"},
    {2, 66, "5842"},
    {2, 2097152, "5a00200000"},
    {4, 2, "82"},
    {4, 25, "9819"},
    {7, 32, "f820"},
    {7, 255, "f8ff"},
};

TEST(CborHead, WritesShortestFormAndReadsItBack) {
  for (const auto& c : kHeads) {
    Bytes out;
    ByteSink sink(out);
    writeHead(sink, c.major, c.value);
    EXPECT_EQ(out, hex(c.bytes)) << c.bytes;

    ByteSource source(out);
    auto head = readHead(source);
    ASSERT_TRUE(head.ok()) << c.bytes;
    EXPECT_EQ(*head, (Head{c.major, c.value}));
    // The head must use up exactly its own bytes. For major type 2 no content follows here, so
    // this also shows that readHead doesn't look for the string behind the length.
    EXPECT_TRUE(source.empty());
  }
}

// Null is the simple value 22 in the first byte: 7 << 5 is 0xe0, plus 22 gives 0xf6.
TEST(CborHead, NullIsMajorTypeSeven) {
  Bytes out;
  ByteSink sink(out);
  writeNull(sink);
  EXPECT_EQ(out, hex("f6"));
  ByteSource source(out);
  EXPECT_EQ(readHead(source).value(), (Head{kMajorSimple, 22}));
}

// Floats carry bits, not a count: any argument is their shortest form.
TEST(CborHead, FloatHeadsAreReturnedWhateverTheirArgument) {
  // Read as a count, the argument 1 in "fa00000001" would fit a shorter head and be refused. The
  // first bytes f9, fa and fb must therefore be exempt from the shortest-form rule.
  const HeadCase floats[] = {
      {7, 0, "f90000"}, {7, 1, "fa00000001"}, {7, 0x3c00, "fb0000000000003c00"}};
  for (const auto& c : floats) {
    Bytes input = hex(c.bytes);
    ByteSource source(input);
    auto head = readHead(source);
    ASSERT_TRUE(head.ok()) << c.bytes;
    EXPECT_EQ(*head, (Head{c.major, c.value})) << c.bytes;
  }
}

struct RefusalCase {
  const char* bytes;
  std::string_view error;
};

// Long forms fail when the value fits the next smaller width: "1817" holds 23, which belongs in
// the first byte, and "1a0000ffff" holds 65535, which fits two bytes. The low five bits 28 to 30
// are reserved, and 31 marks an indefinite length.
const RefusalCase kRefusals[] = {
    {"", kEndOfInput},
    {"18", kEndOfInput},
    {"19ff", kEndOfInput},
    {"1a000000", kEndOfInput},
    {"1b00000000000000", kEndOfInput},
    {"1817", kNotShortest},
    {"1800", kNotShortest},
    {"1900ff", kNotShortest},
    {"1a0000ffff", kNotShortest},
    {"1b00000000ffffffff", kNotShortest},
    {"5817", kNotShortest},
    {"980a", kNotShortest},
    // Simple values below 32 have no one-byte extension.
    {"f800", kNotShortest},
    {"f805", kNotShortest},
    {"f816", kNotShortest},
    {"f81f", kNotShortest},
    {"f8", kEndOfInput},
    {"1c", kReservedInfo},
    {"1d", kReservedInfo},
    {"5e", kReservedInfo},
    {"1f", kIndefinite},
    {"5f", kIndefinite},
    {"9f", kIndefinite},
};

TEST(CborHead, RefusesLongFormsReservedInfoAndEarlyEnd) {
  for (const auto& c : kRefusals) {
    Bytes input = hex(c.bytes);
    ByteSource source(input);
    auto head = readHead(source);
    ASSERT_FALSE(head.ok()) << c.bytes;
    EXPECT_EQ(head.error().text(), c.error) << c.bytes;
  }
}

TEST(CborItems, UintAndByteStringRoundTrip) {
  Bytes out;
  ByteSink sink(out);
  writeUint(sink, 1000);
  writeByteString(sink, hex("deadbeef"));
  // An empty string still writes its head, the 40 at the end of the expected bytes.
  writeByteString(sink, {});
  EXPECT_EQ(out, hex("1903e8"
                     "44deadbeef"
                     "40"));

  ByteSource source(out);
  EXPECT_EQ(readUint(source, "bad").value(), 1000u);
  EXPECT_EQ(readByteString(source, "bad").value(), hex("deadbeef"));
  EXPECT_TRUE(readByteString(source, "bad").value().empty());
  EXPECT_TRUE(source.empty());
}

TEST(CborItems, WrongMajorTypeGivesTheCallersText) {
  Bytes input =
      hex("41aa"
          "07");
  ByteSource source(input);
  EXPECT_EQ(readUint(source, "not a number").error().text(), "not a number");
  // The second reader starts on a fresh source at offset 2, the byte 07, so the test doesn't
  // depend on how far the failed readUint moved the first one.
  ByteSource again(ByteView(input).subspan(2));
  EXPECT_EQ(readByteString(again, "not bytes").error().text(), "not bytes");
}

TEST(CborItems, DeclaredLengthBeyondInputFailsWithoutReserving) {
  // A byte string that claims 2^64-1 bytes and brings three.
  Bytes input = hex("5bffffffffffffffff010203");
  ByteSource source(input);
  // The length must be compared with what is left before memory is set aside; a buffer of the
  // declared size could not be allocated.
  auto bytes = readByteString(source, "bad");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().text(), kEndOfInput);
}

TEST(ByteSource, ReadsViewsAndRefusesShortReads) {
  Bytes input = hex("010203");
  ByteSource source(input);
  EXPECT_EQ(source.readByte().value(), 1);
  auto view = source.read(2);
  ASSERT_TRUE(view.ok());
  // The view points into the input itself, one byte in, so nothing was copied and the input must
  // outlive the view.
  EXPECT_EQ(view->data(), input.data() + 1);
  EXPECT_EQ(source.position(), 3u);
  EXPECT_EQ(source.readByte().error().text(), kEndOfInput);

  ByteSource short_(input);
  // A read of four from three bytes fails as a whole instead of returning the three that are
  // there.
  EXPECT_EQ(short_.read(4).error().text(), kEndOfInput);
  EXPECT_EQ(short_.remaining(), 3u);  // nothing consumed
}

TEST(ByteSink, AppendsToTheCallersBuffer) {
  Bytes out = hex("aa");
  ByteSink sink(out);
  sink.put(0xbb);
  sink.write(hex("ccdd"));
  EXPECT_EQ(out, hex("aabbccdd"));
  // The size counts the byte that was in the buffer before the sink was made: 1 + 1 + 2.
  EXPECT_EQ(sink.size(), 4u);
}

}  // namespace
}  // namespace qel::chain::cbor
