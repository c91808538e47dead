/*
 * Checks key derivation, recoverable signing, recovery and verification on secp256k1, mostly with
 * secret key 1. Signatures start with r and s, 32 bytes each, and the part after these 64 bytes
 * serves only recovery, which is why verify and hasLowS get the first 64.
 */
#include "crypto/secp256k1.hpp"

#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "crypto/sha.hpp"

namespace qel::crypto::secp256k1 {
namespace {

Bytes hex(std::string_view text) {
  return fromHex(text).value();
}

const Bytes kKeyOne = hex("0000000000000000000000000000000000000000000000000000000000000001");

TEST(Secp256k1, PublicKeyAndEvmAddressOfKeyOne) {
  auto pub = publicKey(kKeyOne);
  ASSERT_TRUE(pub.ok());
  EXPECT_EQ(toHex(*pub),
            "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
  EXPECT_EQ(toHex(evmAddress(*pub)), "7e5f4552091a69125d5dfcb7b8c2659029395bdf");
}

// Published RFC 6979 vector for secp256k1: key 1, SHA-256("Satoshi Nakamoto").
TEST(Secp256k1, DeterministicLowSSignature) {
  Hash32 h = sha256(asBytes("Satoshi Nakamoto"));
  auto sig = signRecoverable(h, kKeyOne);
  ASSERT_TRUE(sig.ok());
  EXPECT_EQ(toHex(ByteView(*sig).first(64)),
            "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
            "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
  auto again = signRecoverable(h, kKeyOne);
  // The nonce is derived from key and message, so signing twice gives identical bytes.
  EXPECT_EQ(*sig, *again);

  auto recovered = recoverPublicKey(h, *sig);
  ASSERT_TRUE(recovered.ok());
  EXPECT_EQ(*recovered, *publicKey(kKeyOne));
  EXPECT_TRUE(verify(h, ByteView(*sig).first(64), *recovered));
}

TEST(Secp256k1, VerifyRefusesHighSAndOtherMessage) {
  Hash32 h = sha256(asBytes("message"));
  auto sig = signRecoverable(h, kKeyOne).value();
  auto pub = publicKey(kKeyOne).value();
  // S' = n - S is the same signature in the upper half.
  const Bytes n = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  Bytes high(sig.begin(), sig.begin() + 64);
  int borrow = 0;
  // Subtracts byte by byte from the low end, as the numbers are big-endian. With 0x41 - 0x50 the
  // difference is -15, which is stored as 241 with a borrow of 1 for the next byte.
  for (int i = 31; i >= 0; --i) {
    int d = n[i] - sig[32 + i] - borrow;
    borrow = d < 0;
    high[32 + i] = static_cast<std::uint8_t>(d + (borrow ? 256 : 0));
  }
  // The upper-half twin satisfies the curve equation too; refusing it leaves one accepted s per
  // signature.
  EXPECT_FALSE(verify(h, high, pub));
  Hash32 other = sha256(asBytes("other"));
  EXPECT_FALSE(verify(other, ByteView(sig).first(64), pub));

  // hasLowS tells the same as verify() against the recovered key.
  EXPECT_TRUE(hasLowS(ByteView(sig).first(64)));
  EXPECT_FALSE(hasLowS(high));
  // A wrong length is answered with false, and so is an r equal to the group order n in the case
  // below.
  EXPECT_FALSE(hasLowS(ByteView(sig).first(63)));
  Bytes rAtOrder = n;
  rAtOrder.insert(rAtOrder.end(), sig.begin() + 32, sig.begin() + 64);
  EXPECT_FALSE(hasLowS(rAtOrder));
}

// A secret key must be 32 bytes and lie between 1 and n - 1, so zero, 31 bytes and n itself are
// refused. Signing applies the check too.
TEST(Secp256k1, InvalidKeys) {
  EXPECT_FALSE(isValidSecretKey(Bytes(32, 0)));
  EXPECT_FALSE(isValidSecretKey(Bytes(31, 1)));
  EXPECT_FALSE(
      isValidSecretKey(hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141")));
  EXPECT_FALSE(signRecoverable(Bytes(32, 1), Bytes(32, 0)).ok());
}

}  // namespace
}  // namespace qel::crypto::secp256k1
