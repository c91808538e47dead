/*
 * Checks Ed25519 signing, verification and key handling against published vectors, altered inputs
 * and fresh keys. A private key is 64 bytes here, the 32-byte seed followed by the 32-byte public
 * key, so the tests join two columns of the vector table to build one. Most tests call one shared
 * signer directly; the last goes through the free Sign and Verify functions, after
 * setUpChainLibrary.
 */
#include "chain/ed25519_signer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;

// All four fields are hex text. The secret is the bare 32-byte seed, which Sign does not accept
// without the public half.
struct Rfc8032Vector {
  const char* secret;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, TEST 1 and TEST 2.
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
};

const ED25519Signer signer;

TEST(ED25519Signer, Rfc8032Vectors) {
  for (const auto& v : kVectors) {
    const Bytes key = concat({hex(v.secret), hex(v.publicKey)});
    const Bytes message = hex(v.message);
    auto signature = signer.Sign(key, message);
    ASSERT_TRUE(signature.ok());
    // Ed25519 draws no random nonce, so the signature can be compared byte for byte with the
    // published one.
    EXPECT_EQ(crypto::toHex(*signature), v.signature);
    EXPECT_EQ(signer.ToPublic(key).value(), hex(v.publicKey));
    EXPECT_TRUE(signer.Verify(*signature, hex(v.publicKey), message).ok());
  }
}

TEST(ED25519Signer, KeyMustBe64Bytes) {
  // Size 32 is a bare seed: it is refused, not expanded to a full key.
  for (std::size_t size : {0, 32, 63, 65}) {
    EXPECT_EQ(signer.Sign(Bytes(size, 1), {}).error().text(),
              "ed25519 signature invalid private key");
    EXPECT_EQ(signer.ToPublic(Bytes(size, 1)).error().text(),
              "ed25519 signature invalid private key");
  }
}

TEST(ED25519Signer, VerifyFailures) {
  const auto& v = kVectors[1];
  const Bytes pub = hex(v.publicKey);
  const Bytes signature = hex(v.signature);
  Bytes tampered = signature;
  // Byte 10 lies in R, the first 32 bytes of the signature.
  tampered[10] ^= 1;
  // Each case changes one input of a valid triple. Wrong lengths give the same error text as a
  // wrong signature, so a caller cannot tell them apart.
  const std::vector<testing::VerifyCase> cases = {
      {signature, Bytes(pub.begin(), pub.begin() + 21), hex("72")},  // protocol 0 size
      {signature, concat({pub, hex("00")}), hex("72")},
      {Bytes(signature.begin(), signature.end() - 1), pub, hex("72")},
      {concat({signature, hex("00")}), pub, hex("72")},
      {tampered, pub, hex("72")},
      {signature, pub, hex("73")},
      {signature, hex(kVectors[0].publicKey), hex("72")},
  };
  testing::expectVerifyRefuses(signer, cases, "ed25519 signature failed to verify");
}

TEST(ED25519Signer, SignsWithThePublicHalfAsPassed) {
  const auto& v = kVectors[0];
  // Sign does not compare the halves. The public half enters the hash that S depends on, so a
  // wrong one still yields a signature, but one that fails under the seed's real public key.
  const Bytes wrongHalf = concat({hex(v.secret), hex(kVectors[1].publicKey)});
  auto signature = signer.Sign(wrongHalf, {}).value();
  EXPECT_NE(crypto::toHex(signature), v.signature);
  EXPECT_FALSE(signer.Verify(signature, hex(v.publicKey), {}).ok());
}

TEST(ED25519Signer, GeneratedKeysSignAndVerify) {
  auto key = signer.Generate();
  ASSERT_TRUE(key.ok());
  ASSERT_EQ(key->size(), 64u);
  const Bytes pub = signer.ToPublic(key->view()).value();
  EXPECT_EQ(pub, Bytes(key->view().begin() + 32, key->view().end()));
  const Bytes message(32, 0x5a);
  EXPECT_TRUE(signer.Verify(signer.Sign(key->view(), message).value(), pub, message).ok());
  auto other = signer.Generate().value();
  // Two calls must give different keys, which a constant random source would not.
  EXPECT_FALSE(std::equal(other.view().begin(), other.view().end(), key->view().begin()));
}

TEST(ED25519Signer, ThroughTheRegistry) {
  setUpChainLibrary();
  const auto& v = kVectors[1];
  const Bytes key = concat({hex(v.secret), hex(v.publicKey)});
  auto signature = Sign(SigTypeED25519, key, hex(v.message));
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(*signature, (Signature{SigTypeED25519, hex(v.signature)}));
  // 64 signature bytes plus 3 that Serialize adds around them.
  EXPECT_EQ(signature->Serialize().size(), 67u);
  EXPECT_TRUE(Verify(*signature, hex(v.publicKey), hex(v.message)).ok());
}

}  // namespace
}  // namespace qel::chain
