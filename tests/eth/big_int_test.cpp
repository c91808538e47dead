/*
 * Checks the conversion between big integers and big-endian bytes, where zero becomes no bytes at
 * all, leading zeros do not count and a sign is dropped.
 */
#include "eth/big_int.hpp"

#include <gtest/gtest.h>

#include "test_bytes.hpp"

namespace qel::eth {
namespace {

using testing::hexBytes;
using testing::hexOf;

TEST(BigInt, BytesBothWays) {
  EXPECT_EQ(bigFromBytes({}), 0);
  EXPECT_EQ(bigFromBytes(hexBytes("000001")), 1);
  EXPECT_EQ(bigFromBytes(hexBytes("0de0b6b3a7640000")), BigInt("1000000000000000000"));
  EXPECT_EQ(hexOf(bigToBytes(0)), "");
  EXPECT_EQ(hexOf(bigToBytes(BigInt("1000000000000000000"))), "0de0b6b3a7640000");
  EXPECT_EQ(hexOf(bigToBytes(-256)), "0100");  // the magnitude
  // 41 bytes, wider than 256 bits, so a 256-bit integer in either direction would lose the leading
  // 01.
  const Bytes wide = hexBytes("01" + std::string(80, '0'));
  EXPECT_EQ(bigToBytes(bigFromBytes(wide)), wide);
}

TEST(BigInt, PaddedBytes) {
  EXPECT_EQ(hexOf(bigToPaddedBytes(0, 4)), "00000000");
  EXPECT_EQ(hexOf(bigToPaddedBytes(0x0102, 4)), "00000102");
  EXPECT_EQ(hexOf(bigToPaddedBytes(0x0102030405, 4)), "0102030405");  // longer: whole
}

}  // namespace
}  // namespace qel::eth
