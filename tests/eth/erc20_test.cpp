/*
 * Checks the ERC-20 constants against hashes computed on the spot, and the call data of a transfer
 * byte for byte. The data is the 4-byte selector, then the recipient and the amount, each
 * left-padded to a 32-byte word.
 */
#include "eth/erc20.hpp"

#include <gtest/gtest.h>

#include "crypto/keccak.hpp"
#include "eth/prefixed_hex.hpp"
#include "test_bytes.hpp"
#include "tx_fixtures.hpp"

namespace qel::eth {
namespace {

using testing::hexOf;
using testing::repeat;

TEST(Erc20, ConstantsAreKeccakOfTheSignatures) {
  const Hash32 transfer = crypto::keccak256(asBytes("transfer(address,uint256)"));
  // A selector is the first 4 bytes of the signature's hash, while the event constant is the whole
  // hash as text.
  EXPECT_EQ(hexOf(ByteView(transfer).first(4)), hexOf(kTransferSelector));
  EXPECT_EQ(hexOf(kTransferSelector), "a9059cbb");
  const Hash32 event = crypto::keccak256(asBytes("Transfer(address,address,uint256)"));
  EXPECT_EQ(encodePrefixedHex(event), kTransferEventSignature);
}

TEST(Erc20, TransferCallData) {
  EvmAddress to{};
  to.fill(0x35);
  // 12 zero bytes fill the 20-byte address up to 32.
  const std::string head = "a9059cbb" + repeat("00", 12) + repeat("35", 20);
  struct Case {
    BigInt amount;
    std::string word;
  };
  const Case cases[] = {
      {0, repeat("00", 32)},
      {1, repeat("00", 31) + "01"},
      {BigInt("1500000000000000000"), repeat("00", 24) + "14d1120d7b160000"},
      {-1, repeat("00", 31) + "01"},  // the magnitude
      {(BigInt(1) << 256) - 1, repeat("ff", 32)},
      {BigInt(1) << 256, "01" + repeat("00", 32)},  // longer than 32 bytes: whole
  };
  for (const Case& c : cases) {
    const Bytes data = transferCallData(to, c.amount);
    EXPECT_EQ(hexOf(data), head + c.word) << c.amount;
  }
  // 4 + 32 + 32 bytes; the 2^256 row above comes out one byte longer.
  EXPECT_EQ(transferCallData(to, 5).size(), 68u);
}

}  // namespace
}  // namespace qel::eth
