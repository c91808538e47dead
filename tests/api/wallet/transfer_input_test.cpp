// The key texts of the transfers, the keys read from them, and the
// address-text rewrites.
#include "api/wallet/transfer_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/wallet/native_transfer.hpp"
#include "api/wallet/token_key.hpp"
#include "api/wallet/token_transfer.hpp"
#include "chain/base58.hpp"
#include "crypto/hex.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using wallet_test::kOtherAddress;
using wallet_test::kSecpAddress;
using wallet_test::kSecpKey;

// Hex is compared rather than raw bytes, so a failed check prints something readable.
std::string hexOf(const crypto::SecretBytes& bytes) {
  return crypto::toHex(bytes.view());
}

TEST(DropKeyPrefixes, ShortTextsLoseEveryZeroX) {
  // The "a"/"b" case is 34 + 2 + 33 = 69 characters, the longest that still loses its "0x"; the
  // last case is 2 + 68 = 70 and keeps it. An upper-case "0X" is not matched.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0xab", "ab"},
      {"ab0xcd0x", "abcd"},
      {"00xx", "0x"},  // one pass, left to right
      {"0X12", "0X12"},
      {"", ""},
      {std::string(34, 'a') + "0x" + std::string(33, 'b'),
       std::string(34, 'a') + std::string(33, 'b')},
      // 70 characters and more stay whole.
      {"0x" + std::string(68, 'a'), "0x" + std::string(68, 'a')},
  };
  for (const auto& [text, dropped] : cases) {
    // The key is edited in place, so each round wraps a copy and leaves text intact for the
    // failure message.
    crypto::SecretText key{std::string(text)};
    dropKeyPrefixes(key);
    EXPECT_EQ(key.str(), dropped) << text;
  }
}

TEST(DropKeyPrefixes, WipesTheFreedTail) {
  crypto::SecretText key{std::string("0xabcdef")};
  const char* buffer = key.str().data();
  dropKeyPrefixes(key);
  ASSERT_EQ(key.str().data(), buffer);  // the same buffer, shortened
  // Dropping two characters moves "abcdef" to the front: byte 6 becomes the terminator, and byte 7
  // would still hold the old "f" if the tail were not wiped. The explicit length 8 keeps both zero
  // bytes in the expected string.
  EXPECT_EQ(std::string(buffer, 8), std::string("abcdef\0\0", 8));
}

TEST(NativeKeyBytes, HexBelowSeventyOneCharactersBase58FromThere) {
  const Bytes key64(64, 0x42);
  const std::string base58 = chain::base58Encode(key64);
  ASSERT_GE(base58.size(), kBase58KeyFrom);
  EXPECT_EQ(nativeKeyBytes(base58).view().size(), 64u);
  EXPECT_TRUE(std::equal(key64.begin(), key64.end(), nativeKeyBytes(base58).data()));
  // "a" is a digit in both alphabets, so the length alone picks hex here: 70 characters give 35
  // bytes of 0xaa.
  EXPECT_EQ(hexOf(nativeKeyBytes(std::string(70, 'a'))), std::string(70, 'a'));
  // 71 characters of "1": 71 zero bytes; "0" is no base58 digit.
  EXPECT_EQ(nativeKeyBytes(std::string(71, '1')).size(), 71u);
  EXPECT_TRUE(nativeKeyBytes(std::string(71, '0')).empty());
  // All characters are valid digits, so it is the length limit that empties the result.
  EXPECT_TRUE(nativeKeyBytes(std::string(kMaxBase58KeyText + 1, '1')).empty());
}

// A successful resetPriv does not mean a usable key: zero and n come back as secrets too, and only
// the missing address shows that they have no public key.
TEST(ResetPriv, ScalarAndAddress) {
  struct Case {
    std::string text;
    std::string secret;   // hex of the 32-byte scalar
    std::string address;  // empty: no public key
  };
  const std::string key(kSecpKey);
  const std::string order = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
  const std::string zero(64, '0');
  // In the last two cases the leading "00" makes 33 bytes, which selects the reduction without
  // changing the value: the key stays as it was, while n becomes 0.
  const std::vector<Case> cases = {
      {key, key, std::string(kSecpAddress)},
      {"01", std::string(62, '0') + "01", std::string(kOtherAddress)},  // short: left-padded
      {"", zero, ""},                                                   // zero: no public key
      {zero, zero, ""},
      {order, order, ""},  // 32 bytes are not reduced; n itself has no public key
      // More than 32 bytes are taken modulo n.
      {"00" + key, key, std::string(kSecpAddress)},
      {"00" + order, zero, ""},
  };
  for (const auto& c : cases) {
    const auto reset = resetPriv(c.text);
    ASSERT_TRUE(reset) << c.text;
    EXPECT_EQ(hexOf(reset->secret), c.secret) << c.text;
    const auto address = reset->address();
    EXPECT_EQ(address ? crypto::toHex(*address) : "", c.address) << c.text;
  }
  // 2^256 + 5 modulo n (computed apart): a valid key with a public key.
  const auto wide = resetPriv("01" + std::string(62, '0') + "05");
  ASSERT_TRUE(wide);
  // 2^256 - n ends in 9bebf, so the 5 on top gives the final 9bec4.
  EXPECT_EQ(hexOf(wide->secret),
            "000000000000000000000000000000014551231950b75fc4402da1732fc9bec4");
  EXPECT_TRUE(wide->address());
  // resetPriv strips no prefix, and "x" is no hex digit. A "0x" has to be dropped before the call.
  EXPECT_EQ(resetPriv("0x" + key).error().text(), "invalid byte in hex string");
}

TEST(TextRewrite, ReplacesEveryOccurrenceOnlyAfterTheLeadingOne) {
  // rewriteIfPrefixed differs from replaceAll only in its condition: a text that does not start
  // with the pattern comes back unchanged, even if the pattern occurs later.
  EXPECT_EQ(replaceAll("a0xb0x", "0x", "Qel0"), "aQel0bQel0");
  EXPECT_EQ(replaceAll("", "0x", "Qel0"), "");
  EXPECT_EQ(rewriteIfPrefixed("0xab0x", "0x", "Qel0"), "Qel0abQel0");
  EXPECT_EQ(rewriteIfPrefixed("ab0x", "0x", "Qel0"), "ab0x");
  EXPECT_EQ(nativeAddressText("0x" + std::string(kSecpAddress)),
            "Qel0" + std::string(kSecpAddress));
  EXPECT_EQ(nativeAddressText("0X12"), "0X12");
}

TEST(TransferUnits, NativeAndTokenBounds) {
  // Native amounts carry 11 decimals, so this is 2^64 - 1 units, the largest accepted value. One
  // unit more is refused, not wrapped around.
  EXPECT_EQ(nativeTransferUnits("184467440.73709551615").value(), 18446744073709551615u);
  EXPECT_EQ(nativeTransferUnits("-0").value(), 0u);
  EXPECT_EQ(nativeTransferUnits("184467440.73709551616").error().text(), "amount is out of range");
  EXPECT_EQ(tokenTransferUnits("1.5", 18).value(), BigInt("1500000000000000000"));
  // 10^77 < 2^256 < 1.2 x 10^77
  EXPECT_TRUE(tokenTransferUnits("1", 77));
  EXPECT_EQ(tokenTransferUnits("1.2", 77).error().text(), "amount is out of range");
  // Negative decimals are refused even for the amount 0, whose value no scale would change.
  EXPECT_EQ(tokenTransferUnits("0", -5).error().text(), "token decimals are negative");
}

}  // namespace
}  // namespace qel::api::wallet
