// Development keys, their addresses and their texts.
#include "devnode/dev_key.hpp"

#include <gtest/gtest.h>

#include "chain/network.hpp"
#include "crypto/hex.hpp"
#include "eth/address.hpp"

namespace qel::devnode {
namespace {

// Checks keys made in four ways: from raw private bytes, from text, from a seed with an index, and
// freshly generated. Results are compared by address, against published vectors where there are
// some and otherwise against each other, and privateKeyText with keyFromText closes the round
// trip. The hex helper unwraps its result without a check, so it is meant for valid constants.
Bytes hex(std::string_view text) {
  return crypto::fromHex(text).value();
}

class DevKeys : public ::testing::Test {
 protected:
  // The network is set through a free function, not held in the fixture, so it is set again before
  // each test and no test depends on what ran earlier.
  void SetUp() override { chain::SetNetWork("mainnet"); }
};

// Private key 1 owns the well-known Ethereum address 0x7E5F...5Bdf.
TEST_F(DevKeys, Secp256k1KeyOwnsItsEthereumAddress) {
  auto key = keyFromPrivate(KeyScheme::secp256k1, hex(std::string(63, '0') + "1"));
  ASSERT_TRUE(key.ok()) << key.error().text();
  // Both texts carry the same 20 account bytes: the Ethereum form with mixed-case checksum
  // letters, the chain's own form in lower case behind its prefix.
  EXPECT_EQ(eth::checksumAddress(key->account), "0x7E5F4552091A69125d5DfCb7b8C2659029395Bdf");
  EXPECT_EQ(*key->address.String(), "Qel07e5f4552091a69125d5dfcb7b8c2659029395bdf");
  // The 63 leading zeros must survive, since keyFromText wants the full 64 digits.
  EXPECT_EQ(privateKeyText(*key).str(), std::string(63, '0') + "1");
}

// RFC 8032, test 1: the seed 9d61...7f60 has the public key d75a...511a.
TEST_F(DevKeys, Ed25519KeyIsSeedAndPublicKey) {
  const Bytes seed = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Bytes publicKey = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // An ed25519 private key is 64 bytes here: the 32-byte seed, then its 32-byte public key.
  Bytes full = seed;
  full.insert(full.end(), publicKey.begin(), publicKey.end());
  auto key = keyFromPrivate(KeyScheme::ed25519, full);
  ASSERT_TRUE(key.ok()) << key.error().text();
  // The address holds the public key itself, not a hash of it.
  EXPECT_EQ(key->address.Bytes(), publicKey);
  EXPECT_EQ(key->address.Protocol(), chain::kProtocolED25519);
  // The account of a protocol 1 address is the SHA-1 of its text.
  EXPECT_EQ(key->account, *key->address.NewCommonAddr());

  // The text comes back to the same key.
  auto again = keyFromText(privateKeyText(*key).str());
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(again->address, key->address);
}

TEST_F(DevKeys, RefusesKeysThatOwnNothing) {
  // The length is right, so this key passes the size check and must be caught by deriving the
  // public key from the seed and comparing it with the second half.
  Bytes mismatched(64, 0x11);
  struct Case {
    KeyScheme scheme;
    Bytes key;
    const char* text;
  };
  const Case cases[] = {
      {KeyScheme::secp256k1, Bytes(32, 0), "invalid secp256k1 private key"},
      {KeyScheme::secp256k1, Bytes(31, 1), "invalid secp256k1 private key"},
      {KeyScheme::secp256k1, Bytes(32, 0xff), "invalid secp256k1 private key"},  // above n
      {KeyScheme::ed25519, Bytes(32, 1), "invalid ed25519 private key: want 64 bytes"},
      {KeyScheme::ed25519, mismatched,
       "invalid ed25519 private key: the public half does not belong to the seed"},
  };
  for (const auto& c : cases) {
    auto key = keyFromPrivate(c.scheme, c.key);
    ASSERT_FALSE(key.ok()) << c.text;
    EXPECT_EQ(key.error().text(), c.text);
  }
  // Covers empty text, hex that is too short, and characters outside the base58 alphabet, which
  // has no 0, O or space. All end in the same message.
  for (const char* text : {"", "0x12", "not a key at all", "0O0O"}) {
    auto key = keyFromText(text);
    ASSERT_FALSE(key.ok()) << text;
    EXPECT_EQ(key.error().text(), "key text is neither 64 hex digits nor base58 of 64 bytes");
  }
}

TEST_F(DevKeys, DerivedKeysFollowTheSeedAlone) {
  for (KeyScheme scheme : {KeyScheme::secp256k1, KeyScheme::ed25519}) {
    auto first = deriveDevKey(scheme, "seed", 0).value();
    auto again = deriveDevKey(scheme, "seed", 0).value();
    auto next = deriveDevKey(scheme, "seed", 1).value();
    // The index is the same as for first, so a difference can come from the seed text alone.
    auto other = deriveDevKey(scheme, "other seed", 0).value();
    EXPECT_EQ(first.address, again.address);
    EXPECT_EQ(privateKeyText(first).str(), privateKeyText(again).str());
    EXPECT_NE(first.address, next.address);
    EXPECT_NE(first.address, other.address);
    EXPECT_EQ(first.scheme, scheme);

    // The printed text is what keyFromText reads back: 64 hex digits, or
    // base58 of 71 characters or more (the wallet API's two forms).
    const std::string text = privateKeyText(first).str();
    if (scheme == KeyScheme::secp256k1) {
      EXPECT_EQ(text.size(), 64u);
      // The hex form is also accepted with a 0x prefix, though privateKeyText prints none.
      EXPECT_EQ(keyFromText("0x" + text)->address, first.address);
    } else {
      // The length of base58 text varies with the value, so a lower bound is checked instead of an
      // exact size.
      EXPECT_GE(text.size(), 71u);
    }
    EXPECT_EQ(keyFromText(text)->address, first.address);
  }
}

TEST_F(DevKeys, GeneratedKeysAreUsable) {
  for (KeyScheme scheme : {KeyScheme::secp256k1, KeyScheme::ed25519}) {
    auto a = generateKey(scheme);
    auto b = generateKey(scheme);
    ASSERT_TRUE(a.ok() && b.ok());
    // Two calls in a row must differ, so the generator can't be returning a constant key.
    EXPECT_NE(a->address, b->address);
    // Rebuilding from the raw bytes runs the checks of keyFromPrivate on the generated key,
    // including the match of seed and public half for ed25519.
    EXPECT_EQ(keyFromPrivate(scheme, a->privateKey.view())->address, a->address);
  }
}

}  // namespace
}  // namespace qel::devnode
