/*
 * Checks secp256k1 signing with 65-byte signatures: 32 bytes of R, 32 of S and a recovery id.
 * Verify takes an address instead of a public key; it recovers the key from signature and message
 * and compares the address derived from it. Damaged input therefore ends either as a mismatch or
 * as an error of the recovery itself, and the tests tell the two apart by their texts. Messages
 * are SHA-256 hashes because Sign takes exactly 32 bytes.
 */
#include "chain/secp256k1_signer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "crypto/secp256k1.hpp"
#include "crypto/sha.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;

const Bytes kKeyOne = hex("0000000000000000000000000000000000000000000000000000000000000001");
// 21 bytes: a leading byte, 00 here, and the 20-byte EVM address of the key.
const Bytes kAddressOne = hex("007e5f4552091a69125d5dfcb7b8c2659029395bdf");
// The private key and sender of the EIP-155 example transaction.
const Bytes kKeyEip155 = hex("4646464646464646464646464646464646464646464646464646464646464646");
const Bytes kAddressEip155 = hex("009d8a62f656a8d1615c1294fd71e9cfb3e4855a4f");
// The curve order n. Valid private keys run from 1 to n - 1.
const Bytes kOrder = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
// n / 2 rounded down, the largest S that still counts as low.
const Bytes kHalfOrder = hex("7fffffffffffffffffffffffffffffff5d576e73a7a4501ddfe92f46681b20a0");

Bytes hashOf(std::string_view text) {
  Hash32 h = crypto::sha256(asBytes(text));
  return Bytes(h.begin(), h.end());
}

const Secp256k1Signer signer;

// The same signature with S in the upper half: S' = n - S and the other
// recovery id recover the very same key.
Bytes highSTwin(const Bytes& signature) {
  Bytes twin = signature;
  int borrow = 0;
  // The numbers are big-endian, so the subtraction starts at the last byte and carries the borrow
  // towards the first. If S ends in 0xe5, the first step is 0x41 - 0xe5 = 65 - 229 = -164, stored
  // as 92 with a borrow of 1. S is below n, so no borrow is left at the end.
  for (int i = 31; i >= 0; --i) {
    const int d = kOrder[i] - signature[32 + i] - borrow;
    borrow = d < 0;
    twin[32 + i] = static_cast<std::uint8_t>(d + (borrow ? 256 : 0));
  }
  // Negating S matches the mirrored curve point, whose y has the other parity; the lowest bit of
  // the recovery id records that parity.
  twin[64] ^= 1;
  return twin;
}

TEST(Secp256k1Signer, KeyChecks) {
  Bytes orderMinusOne = kOrder;
  // n ends in 0x41, so lowering the last byte needs no borrow and gives the largest valid key.
  orderMinusOne.back() -= 1;
  const struct {
    Bytes key;
    const char* error;  // nullptr: valid
  } cases[] = {
      {Bytes(31, 1), "invalid length, need 256 bits"},
      {Bytes(33, 1), "invalid length, need 256 bits"},
      {{}, "invalid length, need 256 bits"},
      {kOrder, "invalid private key, >=N"},
      {Bytes(32, 0xff), "invalid private key, >=N"},
      {Bytes(32, 0), "invalid private key, zero or negative"},
      {orderMinusOne, nullptr},
      {kKeyOne, nullptr},
  };
  // A message of the right length, so that only the key can make Sign fail.
  const Bytes message = hashOf("m");
  for (const auto& c : cases) {
    auto signature = signer.Sign(c.key, message);
    auto pub = signer.ToPublic(c.key);
    if (c.error == nullptr) {
      EXPECT_TRUE(signature.ok());
      EXPECT_TRUE(pub.ok());
    } else {
      ASSERT_FALSE(signature.ok());
      EXPECT_EQ(signature.error().text(), c.error);
      ASSERT_FALSE(pub.ok());
      EXPECT_EQ(pub.error().text(), c.error);
    }
  }
}

TEST(Secp256k1Signer, MessageMustBe32Bytes) {
  for (std::size_t size : {0, 31, 33, 64}) {
    auto signature = signer.Sign(kKeyOne, Bytes(size, 1));
    ASSERT_FALSE(signature.ok());
    EXPECT_EQ(signature.error().text(),
              "hash is required to be exactly 32 bytes (" + std::to_string(size) + ")");
  }
  // The key is checked before the message.
  EXPECT_EQ(signer.Sign(Bytes(31, 1), Bytes(31, 1)).error().text(),
            "invalid length, need 256 bits");
}

// Published RFC 6979 vector: key 1, SHA-256("Satoshi Nakamoto").
TEST(Secp256k1Signer, Rfc6979VectorVerifiesAgainstItsAddress) {
  const Bytes message = hashOf("Satoshi Nakamoto");
  auto signature = signer.Sign(kKeyOne, message);
  ASSERT_TRUE(signature.ok());
  ASSERT_EQ(signature->size(), 65u);
  EXPECT_EQ(crypto::toHex(ByteView(*signature).first(64)),
            "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
            "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
  // The recovery id is stored raw as 0 or 1, without the 27 that Ethereum signatures often add.
  EXPECT_LE((*signature)[64], 1);
  EXPECT_TRUE(signer.Verify(*signature, kAddressOne, message).ok());
}

TEST(Secp256k1Signer, PublicKeyGivesThePublishedAddress) {
  auto pub = signer.ToPublic(kKeyEip155);
  ASSERT_TRUE(pub.ok());
  ASSERT_EQ(pub->size(), 65u);
  // 0x04 marks an uncompressed point: one byte, then 32 each for x and y, 65 in all.
  EXPECT_EQ((*pub)[0], 0x04);
  const Bytes message = hashOf("eip155");
  auto signature = signer.Sign(kKeyEip155, message).value();
  EXPECT_TRUE(signer.Verify(signature, kAddressEip155, message).ok());
  EXPECT_EQ(signer.Verify(signature, kAddressOne, message).error().text(),
            "signature verification failed");
}

TEST(Secp256k1Signer, DeterministicAndLowS) {
  for (int i = 0; i < 32; ++i) {
    const Bytes message = hashOf("message " + std::to_string(i));
    auto first = signer.Sign(kKeyEip155, message).value();
    auto second = signer.Sign(kKeyEip155, message).value();
    // The nonce is derived from key and message, so signing again gives the same bytes.
    EXPECT_EQ(first, second);
    // Both values are 32 bytes, big-endian, so lexicographic order is numeric order. Without
    // normalisation about half of all signatures would have a high S, so 32 messages would almost
    // surely show one.
    ByteView s = ByteView(first).subspan(32, 32);
    EXPECT_TRUE(
        std::lexicographical_compare(s.begin(), s.end(), kHalfOrder.begin(), kHalfOrder.end()) ||
        std::equal(s.begin(), s.end(), kHalfOrder.begin()));
  }
}

TEST(Secp256k1Signer, VerifyFailures) {
  const Bytes message = hashOf("pay");
  const Bytes signature = signer.Sign(kKeyOne, message).value();
  Bytes flipped = signature;
  flipped[64] ^= 1;
  Bytes badS = signature;
  badS[40] ^= 0x10;
  // Every case must end in the same error text. The first keeps the right 21 bytes and appends 11
  // zeros, so its length alone is wrong.
  const std::vector<testing::VerifyCase> cases = {
      {signature, concat({kAddressOne, Bytes(11, 0)}), message},  // 32-byte address
      {signature, Bytes(20, 0), message},
      {signature, kAddressEip155, message},  // another key's address
      {Bytes(signature.begin(), signature.begin() + 64), kAddressOne, message},
      {flipped, kAddressOne, message},  // recovers another key
      {badS, kAddressOne, message},
      {highSTwin(signature), kAddressOne, message},  // recovers the key, but S > n/2
      {signature, kAddressOne, hashOf("other")},
  };
  // The twin is refused for its S alone: it recovers the signer's own key.
  EXPECT_EQ(crypto::secp256k1::recoverPublicKey(message, highSTwin(signature)).value(),
            crypto::secp256k1::recoverPublicKey(message, signature).value());
  testing::expectVerifyRefuses(signer, cases, "signature verification failed");
}

TEST(Secp256k1Signer, RecoveryErrorsArePassedOn) {
  const Bytes message = hashOf("pay");
  Bytes signature = signer.Sign(kKeyOne, message).value();
  Bytes badId = signature;
  // Valid recovery ids are 0 to 3.
  badId[64] = 4;
  EXPECT_EQ(signer.Verify(badId, kAddressOne, message).error().text(),
            "invalid signature recovery id");
  // R is replaced by n itself, the smallest value out of range; S and the recovery id stay. Such
  // an error keeps its own text instead of becoming "signature verification failed".
  Bytes rTooLarge = concat({kOrder, ByteView(signature).subspan(32)});
  EXPECT_EQ(signer.Verify(rTooLarge, kAddressOne, message).error().text(),
            "signature R or S is not below the curve order");
}

TEST(Secp256k1Signer, AddressByteZeroIsNotLookedAt) {
  const Bytes message = hashOf("pay");
  Bytes address = kAddressOne;
  // Only the 20 bytes after the first decide the match, so a caller that cares about the leading
  // byte has to compare it itself.
  address[0] = 0x05;
  EXPECT_TRUE(signer.Verify(signer.Sign(kKeyOne, message).value(), address, message).ok());
}

TEST(Secp256k1Signer, GeneratedKeysSignAndVerify) {
  auto key = signer.Generate();
  ASSERT_TRUE(key.ok());
  ASSERT_EQ(key->size(), 32u);
  const auto pub = crypto::secp256k1::publicKey(key->view()).value();
  EXPECT_EQ(signer.ToPublic(key->view()).value(), Bytes(pub.begin(), pub.end()));
  const auto evm = crypto::secp256k1::evmAddress(pub);
  // The EVM address has 20 bytes; the 00 in front brings it to the 21 that Verify expects.
  const Bytes address = concat({hex("00"), evm});
  const Bytes message = hashOf("generated");
  EXPECT_TRUE(signer.Verify(signer.Sign(key->view(), message).value(), address, message).ok());
}

TEST(Secp256k1Signer, ThroughTheRegistry) {
  setUpChainLibrary();
  const Bytes message = hashOf("registry");
  auto signature = Sign(SigTypeSecp256k1, kKeyOne, message);
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(signature->SigType, SigTypeSecp256k1);
  // Signing is deterministic, so the registry's result can be compared with a direct call.
  EXPECT_EQ(signature->Data, signer.Sign(kKeyOne, message).value());
  EXPECT_TRUE(Verify(*signature, kAddressOne, message).ok());
  // The signer's own error text comes through the registry unchanged.
  EXPECT_EQ(Sign(SigTypeSecp256k1, Bytes(32, 0), message).error().text(),
            "invalid private key, zero or negative");
}

}  // namespace
}  // namespace qel::chain
