/*
 * Checks how token records are named, encoded and read back. A key text is hashed with SHA-1 into
 * the account that holds the record, and the number is that account's balance. Reads look at the
 * pending writes first and at the committed state after that, and the last test builds up its
 * state step by step, so its order matters.
 */
#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "script/records.hpp"

namespace qel::script {
namespace {

TEST(TokenRecords, KeyTexts) {
  EXPECT_EQ(aKey("GOLD"), "GOLD");
  // The id and the address follow the prefix directly, with nothing between them; empty parts
  // leave the bare prefix.
  EXPECT_EQ(bKey("GOLD", "A"), "b/GOLDA");
  EXPECT_EQ(fKey("GOLD", "A"), "F/GOLDA");
  EXPECT_EQ(tKey("GOLD", "A"), "t/GOLDA");
  EXPECT_EQ(cKey("GOLD", "A"), "c/GOLDA");
  EXPECT_EQ(pKey("GOLD"), "p/GOLD");
  EXPECT_EQ(bKey("", ""), "b/");
}

TEST(TokenRecords, RecordAccountIsSha1OfTheKey) {
  // FIPS 180 examples.
  EXPECT_EQ(sHA1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sHA1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  const auto account = recordAccount("abc");
  EXPECT_EQ(crypto::toHex(account), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(TokenRecords, NumbersAreEightLittleEndianBytes) {
  EXPECT_EQ(encodeNumber(0), std::string(8, '\0'));
  // None of these bytes is zero, so the plain literal compares at its full length.
  EXPECT_EQ(encodeNumber(0x0102030405060708), "\x08\x07\x06\x05\x04\x03\x02\x01");
  EXPECT_EQ(encodeNumber(UINT64_MAX), std::string(8, '\xff'));
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1000}, UINT64_MAX}) {
    EXPECT_EQ(decodeNumber(encodeNumber(v)), v);
  }
  // Missing high bytes count as zero: 0x01 + (0x02 << 8) = 0x0201.
  EXPECT_EQ(decodeNumber("\x01\x02"), 0x0201u);
  // A ninth byte is ignored. The length is given explicitly because the literal would otherwise
  // end at its first zero.
  EXPECT_EQ(decodeNumber(std::string("\x01\0\0\0\0\0\0\0\x09", 9)), 1u);
}

TEST(TokenRecords, ReadingANumber) {
  MemoryStateDb sdb;
  PendingWrites mp;
  EXPECT_EQ(readNumber(mp, sdb, "b/GOLDA"), 0u);  // neither pending nor an account

  sdb.setBalance(recordAccount("b/GOLDA"), Balance(40));
  EXPECT_EQ(readNumber(mp, sdb, "b/GOLDA"), 40u);
  mp.numbers["b/GOLDA"] = encodeNumber(7);
  EXPECT_EQ(readNumber(mp, sdb, "b/GOLDA"), 7u);  // pending wins

  // The low 64 bits of a larger balance.
  sdb.setBalance(recordAccount("t/X"), (Balance(1) << 64) + 5);
  // 2^64 + 5 leaves 5 once the upper bits are dropped.
  EXPECT_EQ(sdbGet(sdb, "t/X"), 5u);
  // A creator record that spells the same text is not a number.
  PendingWrites clash;
  clash.creators["b/GOLDA"] = "Qel0";
  // The 40 is the committed balance set above, as this set of pending writes has no numbers.
  EXPECT_EQ(readNumber(clash, sdb, "b/GOLDA"), 40u);
}

}  // namespace
}  // namespace qel::script
