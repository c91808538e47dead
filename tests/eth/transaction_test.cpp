/*
 * Checks transactions of three kinds, legacy, access list and dynamic fee, from their fields
 * through signing and encoding to decoding and sender recovery. The legacy path is held against
 * the EIP-155 example, the typed ones against preimages written out by hand. Signing needs the
 * chain id first, since it enters the signed data and, for legacy transactions, V as well. Signed
 * transactions are then decoded and their sender compared with the address of the key. The last
 * tests feed damaged encodings to the decoders and compare the exact error.
 */
#include "eth/transaction.hpp"

#include <gtest/gtest.h>

#include "crypto/keccak.hpp"
#include "crypto/secp256k1.hpp"
#include "eth/rlp.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "test_bytes.hpp"
#include "tx_fixtures.hpp"

namespace qel::eth {
namespace {

using testing::hexBytes;
using testing::hexOf;
using testing::repeat;

// Gives the expected sender straight from the key, without using a signature. The key must be
// valid, since the public key is taken without a check.
EvmAddress addressOfKey(const Bytes& secret) {
  return crypto::secp256k1::evmAddress(crypto::secp256k1::publicKey(secret).value());
}

// ---- the EIP-155 example ----

TEST(Eip155Example, SigningDataAndHash) {
  const Transaction tx = testing::eip155Unsigned();
  // The list header ec stands for 0xc0 + 44 payload bytes. The last three items, 01 80 80, are the
  // chain id and two empty values in the places of V, R and S, which binds the signature to chain
  // 1.
  EXPECT_EQ(hexOf(encodeForSigning(tx, 1)),
            "ec098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a7640000"
            "80018080");
  EXPECT_EQ(hexOf(signingHash(tx, 1)),
            "daf5a779ae972f972197303d7b574746c7ef83eadac0f2791ad23db92e4c8e53");
}

TEST(Eip155Example, SignedTransaction) {
  auto signed_ = signTransaction(testing::eip155Unsigned(), 1, testing::eip155Key());
  ASSERT_TRUE(signed_.ok()) << signed_.error().text();
  // V is 35 + 2 * chain id + parity, so chain 1 allows 37 or 38.
  EXPECT_EQ(signed_->v(), 37);
  // Fixed values for R and S can be expected only because signing the same data with the same key
  // gives the same signature.
  EXPECT_EQ(
      signed_->r(),
      BigInt("18515461264373351373200002665853028612451056578545711640558177340181847433846"));
  EXPECT_EQ(
      signed_->s(),
      BigInt("46948507304638947509940763649030358759909902576025900602547168820602576006531"));
  // For a legacy transaction both encodings are the same bare list; they differ only for typed
  // ones.
  EXPECT_EQ(hexOf(encodeRlp(*signed_)), testing::kEip155Raw);
  EXPECT_EQ(hexOf(encodeBinary(*signed_)), testing::kEip155Raw);
  EXPECT_EQ(transactionHash(*signed_), crypto::keccak256(hexBytes(testing::kEip155Raw)));
}

TEST(Eip155Example, DecodesAndRecoversSender) {
  auto tx = decodeRlp(hexBytes(testing::kEip155Raw));
  ASSERT_TRUE(tx.ok()) << tx.error().text();
  EXPECT_EQ(tx->type(), TxType::Legacy);
  EXPECT_EQ(tx->nonce(), 9u);
  EXPECT_EQ(tx->gasPrice(), BigInt("20000000000"));
  EXPECT_EQ(tx->gas(), 21000u);
  ASSERT_TRUE(tx->to().has_value());
  EXPECT_EQ(hexOf(*tx->to()), repeat("35", 20));
  EXPECT_EQ(tx->value(), BigInt("1000000000000000000"));
  EXPECT_TRUE(tx->data().empty());
  // A legacy transaction has no chain id field; this is worked out from V as (37 - 35) / 2 = 1.
  EXPECT_EQ(tx->chainId(), 1);
  EXPECT_EQ(*tx, Transaction(
                     signTransaction(testing::eip155Unsigned(), 1, testing::eip155Key()).value()));
  auto sender = recoverSender(*tx);
  ASSERT_TRUE(sender.ok()) << sender.error().text();
  EXPECT_EQ(checksumAddress(*sender), testing::kEip155Sender);
}

// ---- chain id from V ----

TEST(LegacyChainId, DerivedFromV) {
  struct Case {
    BigInt v;
    BigInt chainId;
  };
  // 27 and 28 carry no chain id and give 0. From 35 on, the division drops the parity: (5153 - 35)
  // / 2 and (5154 - 35) / 2 are both 2559. The last case needs arithmetic wider than 64 bits.
  const Case cases[] = {{27, 0},
                        {28, 0},
                        {37, 1},
                        {38, 1},
                        {5153, 2559},
                        {5154, 2559},
                        {BigInt(1) << 100, ((BigInt(1) << 100) - 35) / 2}};
  for (const Case& c : cases) {
    LegacyTx tx;
    tx.v = c.v;
    EXPECT_EQ(Transaction(tx).chainId(), c.chainId) << c.v;
  }
}

// ---- signing and sender recovery ----

TEST(Signer, LegacyUnderChain2559) {
  LegacyTx unsigned_ = testing::eip155Unsigned();
  auto tx = signTransaction(unsigned_, 2559, testing::testKey());
  ASSERT_TRUE(tx.ok());
  // 2 * 2559 + 35 = 5153; which of the two values comes out depends on the parity of the
  // signature.
  EXPECT_TRUE(tx->v() == 5153 || tx->v() == 5154) << tx->v();
  EXPECT_EQ(tx->chainId(), 2559);
  EXPECT_EQ(recoverSender(*tx).value(), addressOfKey(testing::testKey()));
}

TEST(Signer, UnprotectedLegacy) {
  // Chain id 0 asks for the older form without replay protection, where V is 27 or 28 and no chain
  // is bound.
  auto tx = signTransaction(testing::eip155Unsigned(), 0, testing::testKey());
  ASSERT_TRUE(tx.ok());
  EXPECT_TRUE(tx->v() == 27 || tx->v() == 28);
  EXPECT_EQ(tx->chainId(), 0);
  EXPECT_EQ(recoverSender(*tx).value(), addressOfKey(testing::testKey()));
}

TEST(Signer, Refusals) {
  EXPECT_EQ(signTransaction(testing::eip155Unsigned(), 1, Bytes(32, 0)).error().text(),
            "invalid private key");
  EXPECT_EQ(signTransaction(testing::eip155Unsigned(), -1, testing::testKey()).error().text(),
            "chain id must not be negative");
  // A typed transaction brings its own chain id, so signing 5 under 2559 is refused and the field
  // is not overwritten.
  DynamicFeeTx typed;
  typed.chainId = 5;
  EXPECT_EQ(signTransaction(typed, 2559, testing::testKey()).error().text(),
            "transaction chain id differs from the signer's");
}

TEST(Signer, SenderRecoveryRefusesBadSignatureValues) {
  const Transaction good =
      signTransaction(testing::eip155Unsigned(), 1, testing::eip155Key()).value();
  // The order n of the secp256k1 group. For a valid S, n - S verifies as well, so only the lower
  // half is accepted; otherwise one transaction could be given a second signature and hash.
  const BigInt order("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  struct Case {
    BigInt v, r, s;
    const char* error;
  };
  // 29 and 33 lie between the plain values 27 and 28 and the first one with a chain id, 35. Each
  // row spoils one value and keeps the other two good, so the error can come from that value
  // alone.
  const Case cases[] = {
      {33, good.r(), good.s(), "invalid transaction v value"},
      {29, good.r(), good.s(), "invalid transaction v value"},
      {37, 0, good.s(), "invalid transaction signature values"},
      {37, good.r(), 0, "invalid transaction signature values"},
      {37, good.r(), order - good.s(), "transaction signature s is above half the curve order"},
      {37, BigInt(1) << 256, good.s(), "invalid transaction signature values"},
  };
  for (const Case& c : cases) {
    Transaction tx = good;
    tx.setSignature(c.v, c.r, c.s);
    auto sender = recoverSender(tx);
    ASSERT_FALSE(sender.ok()) << c.v;
    EXPECT_EQ(sender.error().text(), c.error) << c.v;
  }
}

// ---- typed transactions ----

EvmAddress filled(std::uint8_t byte) {
  EvmAddress a{};
  a.fill(byte);
  return a;
}

TEST(DynamicFeeTx, SigningPreimageIsTheTypeByteAndTheRlpList) {
  DynamicFeeTx tx;
  tx.chainId = 2559;
  tx.gasTipCap = 1;
  tx.gasFeeCap = 2;
  tx.gas = 21000;
  tx.to = filled(0x35);
  // [chainId, nonce, tip, fee cap, gas, to, value, data, access list]
  const std::string expected =
      "02e1"
      "8209ff"
      "80"
      "01"
      "02"
      "825208"
      "94" +
      repeat("35", 20) +
      "80"
      "80"
      "c0";
  // The 0 passed as chain id has no effect here: the preimage carries the 2559 of the transaction.
  EXPECT_EQ(hexOf(encodeForSigning(tx, 0)), expected);
  EXPECT_EQ(signingHash(tx, 0), crypto::keccak256(hexBytes(expected)));
}

TEST(DynamicFeeTx, SignedDecodedBack) {
  DynamicFeeTx fields;
  fields.chainId = 2559;
  fields.nonce = 7;
  fields.gasTipCap = BigInt("1000000000");
  fields.gasFeeCap = BigInt("30000000000");
  fields.gas = 60000;
  fields.to = filled(0x42);
  fields.value = BigInt("1500000000000000000");
  fields.data = {0xa9, 0x05, 0x9c, 0xbb};
  fields.accessList = {{filled(0x11), {Hash32{}, Hash32{1}}}};
  auto tx = signTransaction(fields, 2559, testing::testKey());
  ASSERT_TRUE(tx.ok()) << tx.error().text();
  // V is the bare parity in a typed transaction, since the chain id has a field of its own.
  EXPECT_TRUE(tx->v() == 0 || tx->v() == 1);

  const Bytes binary = encodeBinary(*tx);
  EXPECT_EQ(binary[0], 0x02);
  // Inside RLP a typed transaction is one byte string around its binary form. Without this
  // wrapping the type byte 02 would be read as a complete item.
  const Bytes wrapped = encodeRlp(*tx);
  EXPECT_EQ(wrapped, rlp::encodeBytes(binary));

  auto decoded = decodeRlp(wrapped);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(*decoded, *tx);
  EXPECT_EQ(decoded->type(), TxType::DynamicFee);
  EXPECT_EQ(decoded->chainId(), 2559);
  // For this type gasPrice() answers with the fee cap, not the tip.
  EXPECT_EQ(decoded->gasPrice(), BigInt("30000000000"));
  EXPECT_EQ(decoded->accessList(), fields.accessList);
  // The hash covers the binary form; hashing the wrapped form would give another value.
  EXPECT_EQ(transactionHash(*decoded), crypto::keccak256(binary));
  EXPECT_EQ(decodeBinary(binary).value(), *tx);
  EXPECT_EQ(recoverSender(*decoded).value(), addressOfKey(testing::testKey()));
}

TEST(AccessListTx, SigningPreimageWithAnAccessList) {
  AccessListTx tx;
  tx.chainId = 1;
  tx.gasPrice = 1;
  tx.gas = 21000;
  Hash32 key{};
  key.fill(0x22);
  tx.accessList = {{filled(0x11), {key}}};
  // tuple [address, [key]]: 21 + 34 = 55 bytes (short list); the access
  // list holds 56 bytes (long list). to is empty: a contract creation.
  const std::string accessList =
      "f838"
      "f7"
      "94" +
      repeat("11", 20) +
      "e1"
      "a0" +
      repeat("22", 32);
  // The payload is 9 bytes of other fields and 58 of access list, 67 = 0x43 in all. That is above
  // 55, so the header takes the long form f8 43.
  const std::string expected =
      "01f843"
      "01"
      "80"
      "01"
      "825208"
      "80"
      "80"
      "80" +
      accessList;
  EXPECT_EQ(hexOf(encodeForSigning(tx, 0)), expected);

  auto signed_ = signTransaction(tx, 1, testing::testKey());
  ASSERT_TRUE(signed_.ok());
  auto decoded = decodeRlp(encodeRlp(*signed_));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(*decoded, *signed_);
  // An absent recipient must come back as absent and not as an address of zeros, which would be a
  // transfer.
  EXPECT_FALSE(decoded->to().has_value());
  EXPECT_EQ(recoverSender(*decoded).value(), addressOfKey(testing::testKey()));
}

// ---- refusals ----

// The hex of an RLP list around the given payload hex.
std::string list(const std::string& payloadHex) {
  // The header is computed anew for each payload, so a changed field is not mistaken for a wrong
  // list length.
  return hexOf(rlp::encodeList(hexBytes(payloadHex)));
}

TEST(TransactionDecode, Refusals) {
  const std::string raw = testing::kEip155Raw;
  // Four digits are the two header bytes f8 6c.
  const std::string fields = raw.substr(4);  // the payload of the signed list
  // The last item with its header a0; cutting it off leaves eight of the nine fields.
  const std::string lastS = "a067cbe9d8997f761aecb703304b3800ccf555c9f3dc64214b297fb1966a3b6d83";
  DynamicFeeTx chain1;
  chain1.chainId = 1;
  const Transaction typed = signTransaction(chain1, 1, testing::testKey()).value();
  struct Case {
    std::string hex;
    const char* error;
  };
  // The decoder looks at the outer item first: a list is a legacy transaction, a byte string a
  // typed one. The bare typed form therefore ends after its first byte 02, and the rest counts as
  // trailing input. In 82c0c0 the first byte of the string is taken as type 192, although it would
  // be a list header elsewhere. Legacy rows about one bad field still have nine items, so the
  // count cannot be what is refused.
  const Case cases[] = {
      {"", "rlp: unexpected end of input"},
      {raw + "00", "rlp: input continues after the item"},
      {list(fields + "80"), "rlp: list has too many items"},
      {list(fields.substr(0, fields.size() - lastS.size())), "rlp: list has too few items"},
      {hexOf(encodeBinary(typed)), "rlp: input continues after the item"},  // bare typed form
      {"80", "rlp: typed transaction too short"},
      {"02", "rlp: typed transaction too short"},
      {"820300", "transaction type 3 not supported"},
      {"82c0c0", "transaction type 192 not supported"},
      {"8302c1c0", "rlp: expected an integer, found a list"},
      {"8302c0"
       "00",
       "rlp: input continues after the item"},
      {list("820009" + repeat("80", 8)), "rlp: integer with leading zero bytes"},
      {list("808080"
            "93" +
            repeat("35", 19) + repeat("80", 5)),
       "rlp: recipient of 19 bytes, want 20 or none"},
      {list(repeat("80", 5) + "c0" + repeat("80", 3)), "rlp: expected a byte string, found a list"},
      {list("89010000000000000000" + repeat("80", 8)), "rlp: integer does not fit in 64 bits"},
  };
  for (const Case& c : cases) {
    auto tx = decodeRlp(hexBytes(c.hex));
    ASSERT_FALSE(tx.ok()) << c.hex;
    EXPECT_EQ(tx.error().text(), c.error) << c.hex;
  }
}

TEST(TransactionDecode, AccessListRefusals) {
  // Type-1 transactions whose access list (hex of its RLP list payload)
  // is malformed; every other field is zero.
  auto withAccessList = [](const std::string& accessListPayload) {
    // The eleven fields are chain id 1, six zero or empty values, the access list, and zeros for
    // V, R and S. Decoding accepts the zero signature; its values are checked when the sender is
    // recovered.
    return "01" + list("01" + repeat("80", 6) + list(accessListPayload) + repeat("80", 3));
  };
  const std::string address = "94" + repeat("11", 20);
  const std::string key = "a0" + repeat("22", 32);
  struct Case {
    std::string accessList;
    const char* error;
  };
  // The inner list(...) is one tuple of address and key list; withAccessList adds the list around
  // the tuples. The row with the bare address lacks the tuple, and the last row has a key where
  // the list of keys belongs.
  const Case cases[] = {
      {list(address + list("9f" + repeat("22", 31))), "rlp: byte string of 31 bytes, want 32"},
      {list("93" + repeat("11", 19) + list(key)), "rlp: byte string of 19 bytes, want 20"},
      {list(address + list(key) + "80"), "rlp: list has too many items"},
      {list(address), "rlp: list has too few items"},
      {address, "rlp: expected a list, found a byte string"},
      {list(address + key), "rlp: expected a list, found a byte string"},
  };
  for (const Case& c : cases) {
    auto decoded = decodeBinary(hexBytes(withAccessList(c.accessList)));
    ASSERT_FALSE(decoded.ok()) << c.accessList;
    EXPECT_EQ(decoded.error().text(), c.error) << c.accessList;
  }
  // The same frame with a valid access list decodes.
  auto valid = decodeBinary(hexBytes(withAccessList(list(address + list(key)))));
  // Shows that the refusals above come from the access list and not from the frame around it.
  ASSERT_TRUE(valid.ok()) << valid.error().text();
  ASSERT_EQ(valid->accessList().size(), 1u);
  EXPECT_EQ(valid->accessList()[0].storageKeys.size(), 1u);
}

}  // namespace
}  // namespace qel::eth
