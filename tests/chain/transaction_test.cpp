/*
 * Pins the byte layout of plain, signed and finished transactions, their two hashes, and the exact
 * texts with which bad input is refused. example() and its handwritten encoding kExampleCbor are
 * the base: the refusal cases patch that encoding, and finished() wraps the same transaction with
 * a signature, the gas used and a block number. The last test runs the whole path, from signing
 * through serializing and reading back to verifying against the sender.
 */
#include "chain/transaction.hpp"

#include <gtest/gtest.h>

#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "crypto/sha.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;

// An address here is 21 bytes: a leading 0 and a 20-byte account. This account belongs to
// secp256k1 secret key 1, which is why the signing test can sign for it.
const Bytes kFrom = hex("007e5f4552091a69125d5dfcb7b8c2659029395bdf");
const Bytes kTo = hex("009d8a62f656a8d1615c1294fd71e9cfb3e4855a4f");

// The native transfer of the record's documentation: amount 1, nonce 2,
// gas values 21000.
Transaction example() {
  // Version, Type and Input keep their defaults, which the encoding shows as 00, 4100 and 40.
  Transaction tx;
  tx.From = NewFromBytes(kFrom).value();
  tx.To = NewFromBytes(kTo).value();
  tx.Amount = 1;
  tx.Nonce = 2;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
  return tx;
}

// The items follow each other with no array head around them. 0x55 is the head of a 21-byte string
// (0x40 + 21), 195208 is 21000 (0x5208) in the two-byte form, and the final 40 is the empty Input.
// In all 59 bytes.
const Bytes kExampleCbor = concat({hex("00"
                                       "4100"
                                       "55"),
                                   kFrom, hex("55"), kTo,
                                   hex("01"
                                       "02"
                                       "195208"
                                       "195208"
                                       "195208"
                                       "40")});

TEST(TransactionCbor, ExampleByteForByte) {
  EXPECT_EQ(example().Serialize(), kExampleCbor);
  ByteSource source(kExampleCbor);
  Transaction read;
  ASSERT_TRUE(read.UnmarshalCBOR(source).ok());
  EXPECT_EQ(read, example());
  EXPECT_TRUE(source.empty());
}

// The example has the same number in all three gas fields and cannot show their order. Here they
// differ, and the wire has 01 02 03: fee cap, limit, price. Type is a one-byte string, so 0xfe is
// written as 41fe and not as an integer.
TEST(TransactionCbor, GasItemsInWireOrder) {
  Transaction tx = example();
  tx.Version = 7;
  tx.Type = 0xfe;
  tx.GasLimit = 2;
  tx.GasFeeCap = 1;
  tx.GasPrice = 3;
  tx.Input = hex("c0ffee");
  EXPECT_EQ(tx.Serialize(), concat({hex("07"
                                        "41fe"
                                        "55"),
                                    kFrom, hex("55"), kTo,
                                    hex("01"
                                        "02"
                                        "01"
                                        "02"
                                        "03"
                                        "43c0ffee")}));
}

// The limit itself must still be readable; the refusals below cover a length of 2097153.
TEST(TransactionCbor, LargestInputRoundTrips) {
  Transaction tx = example();
  tx.Input.assign(kMaxInputLength, 0x61);
  const Bytes bytes = tx.Serialize();
  ByteSource source(bytes);
  Transaction read;
  ASSERT_TRUE(read.UnmarshalCBOR(source).ok());
  EXPECT_EQ(read, tx);
}

// The example with the bytes [at, at + length) replaced.
Bytes patched(std::size_t at, std::size_t length, std::string_view replacement) {
  return testing::patched(kExampleCbor, at, length, replacement);
}

// Each case breaks one item and leaves the others intact, so the error must come from that item.
// The oversized Input is refused on its head alone, as no data follows it. The length is judged
// before the type: integer 2097153 is "too large", while the small integer 05 gets as far as
// "expected byte array".
TEST(TransactionCbor, Refusals) {
  // Offsets into the example: Version 0, Type 1, From 3, To 25, Amount 47,
  // Nonce 48, GasFeeCap 49, GasLimit 52, GasPrice 55, Input 58.
  const struct {
    Bytes input;
    // Compared in full, including the blank after "Version" and the two blanks before "price".
    std::string_view error;
  } cases[] = {
      {{}, kEndOfInput},
      {patched(0, 1, "40"), "wrong type for uint64 field for Version "},
      {patched(0, 1, "1800"), "cbor head not in shortest form"},
      {patched(1, 2, "00"), "expected byte array"},
      {patched(1, 2, "420000"), "t.Type: byte array length is wrong(2)"},
      {patched(1, 2, "40"), "t.Type: byte array length is wrong(0)"},
      {patched(3, 22, "40"), "cbor input should not contain empty addresses"},
      {patched(25, 22, "00"), "cbor type for address unmarshal was not byte string"},
      {patched(47, 1, "40"), "wrong type for uint64 field for Amount"},
      {patched(48, 1, "40"), "wrong type for uint64 field for Nonce"},
      {patched(49, 3, "40"), "wrong type for uint64 field for gas"},
      {patched(52, 3, "40"), "wrong type for uint64 field for gaslimit"},
      {patched(55, 3, "40"), "wrong type for uint64 field for  price"},
      {patched(58, 1, "5a00200001"), "t.Input: byte array too large (2097153)"},
      {patched(58, 1, "1a00200001"), "t.Input: byte array too large (2097153)"},
      {patched(58, 1, "05"), "expected byte array"},
      {patched(58, 1, "f6"), "expected byte array"},
      {patched(58, 1, "41"), kEndOfInput},
      {patched(58, 1, "5f"), "indefinite length not allowed"},
  };
  for (const auto& c : cases) {
    ByteSource source(c.input);
    Transaction read;
    auto status = read.UnmarshalCBOR(source);
    ASSERT_FALSE(status.ok()) << crypto::toHex(c.input);
    EXPECT_EQ(status.error().text(), c.error) << crypto::toHex(c.input);
  }
}

// No item is optional, so each proper prefix, from 0 to 58 bytes, must report the end of input
// rather than pass as a shorter transaction.
TEST(TransactionCbor, EveryTruncationEndsEarly) {
  for (std::size_t size = 0; size < kExampleCbor.size(); ++size) {
    ByteSource source(ByteView(kExampleCbor).first(size));
    Transaction read;
    auto status = read.UnmarshalCBOR(source);
    ASSERT_FALSE(status.ok()) << size;
    EXPECT_EQ(status.error().text(), kEndOfInput) << size;
  }
}

// Hash() covers the two addresses and six numbers of eight bytes each, while SignHash() covers the
// CBOR bytes. The gas order differs between them: limit, price, fee cap here, but fee cap, limit,
// price on the wire. The three distinct values would expose a mix-up.
TEST(TransactionHash, LayoutOfTheIdentity) {
  Transaction tx = example();
  tx.Version = 0x0102;
  tx.GasLimit = 10;
  tx.GasFeeCap = 11;
  tx.GasPrice = 12;
  auto le = [](std::uint64_t v) {
    Bytes out;
    // Lowest byte first: 0x0102 becomes 02 01 and six zeros.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
  };
  // From, To, Version, Amount, Nonce, GasLimit, GasPrice, GasFeeCap.
  const Bytes identity = concat({kFrom, kTo, le(0x0102), le(1), le(2), le(10), le(12), le(11)});
  EXPECT_EQ(tx.Hash(), crypto::sha256(identity));
  EXPECT_EQ(tx.SignHash(), crypto::sha256(tx.Serialize()));
  EXPECT_NE(tx.Hash(), tx.SignHash());
  EXPECT_EQ(tx.HashToString(), crypto::toHex(crypto::sha256(identity)));
}

// Type and Input are not part of the identity, so transactions that differ only there share one
// Hash(). SignHash() tells them apart, because it is taken over the full encoding.
TEST(TransactionHash, TypeAndInputChangeOnlySignHash) {
  const Transaction base = example();
  Transaction typed = base;
  typed.Type = 3;
  Transaction withInput = base;
  withInput.Input = hex("01");
  for (const Transaction& other : {typed, withInput}) {
    EXPECT_EQ(other.Hash(), base.Hash());
    EXPECT_EQ(other.HashToString(), base.HashToString());
    EXPECT_NE(other.SignHash(), base.SignHash());
  }
  Transaction otherAmount = base;
  otherAmount.Amount = 2;
  EXPECT_NE(otherAmount.Hash(), base.Hash());
}

TEST(TransactionHash, TextIs64LowerCaseHexDigits) {
  const std::string text = example().HashToString();
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  // An empty transaction hashes 48 zero bytes, six numbers of eight bytes; empty addresses add
  // nothing.
  EXPECT_EQ(Transaction().HashToString(), crypto::toHex(crypto::sha256(Bytes(48, 0))));
}

FinishedTransaction finished() {
  FinishedTransaction tx;
  // Assigns only the Transaction part and leaves the fields of the derived types as they are.
  static_cast<Transaction&>(tx) = example();
  // Filler bytes are enough, because the layout tests that use this never verify the signature.
  tx.Signature = {SigTypeSecp256k1, Bytes(65, 0x11)};
  tx.GasUsed = 21000;
  tx.BlockNum = 1000000;
  return tx;
}

// 5842 announces a string of 0x42 = 66 bytes: the type byte 00 and then 65 bytes of signature.
const Bytes kSignatureCbor = concat({hex("584200"), Bytes(65, 0x11)});

TEST(SignedTransactionCbor, Layouts) {
  const FinishedTransaction tx = finished();
  const Bytes signedBytes = concat({hex("82"), kExampleCbor, kSignatureCbor});
  // The cast selects the base type's Serialize, which works only as long as that method is not
  // virtual. The finished form puts another 82 in front of these bytes and the gas used and block
  // number behind them.
  EXPECT_EQ(static_cast<const SignedTransaction&>(tx).Serialize(), signedBytes);
  EXPECT_EQ(tx.Serialize(), concat({hex("82"), signedBytes,
                                    hex("195208"
                                        "1a000f4240")}));
  // Hashes are those of the transaction inside.
  EXPECT_EQ(tx.Hash(), example().Hash());
  EXPECT_EQ(tx.SignHash(), example().SignHash());
}

// Reading stops after the block number, so the four extra bytes are not an error.
TEST(SignedTransactionCbor, RoundTripsAndIgnoresTrailingBytes) {
  const FinishedTransaction tx = finished();
  const Bytes bytes = concat({tx.Serialize(), hex("deadbeef")});
  auto read = DeserializeFinishedTransaction(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, tx);

  SignedTransaction signedTx;
  const Bytes signedBytes = static_cast<const SignedTransaction&>(tx).Serialize();
  ByteSource source(signedBytes);
  ASSERT_TRUE(signedTx.UnmarshalCBOR(source).ok());
  EXPECT_EQ(signedTx, static_cast<const SignedTransaction&>(tx));
}

TEST(SignedTransactionCbor, Refusals) {
  // Has no array heads, so that each case can put its own, good or bad, in front.
  const Bytes body = concat({kExampleCbor, kSignatureCbor});
  const Bytes signedPart = concat({hex("82"), body});
  // Both array heads are checked for type and count: 83 and 8b announce 3 and 11 entries, a2 is a
  // map and 02 an integer. A patched Version shows that errors of the inner transaction come
  // through unchanged.
  const struct {
    Bytes input;
    std::string_view error;
  } cases[] = {
      {{}, kEndOfInput},
      {concat({hex("83"), signedPart, hex("0000")}), "cbor input had wrong number of fields"},
      {concat({hex("828b"), body, hex("0000")}), "cbor input had wrong number of fields"},
      {concat({hex("8202"), body, hex("0000")}), "cbor input should be of type array"},
      {concat({hex("82a2"), body, hex("0000")}), "cbor input should be of type array"},
      {concat({hex("02"), signedPart, hex("0000")}), "cbor input should be of type array"},
      {concat({hex("82"), signedPart, hex("4000")}), "wrong type for uint64 field"},
      {concat({hex("82"), signedPart, hex("0040")}), "wrong type for uint64 field"},
      {concat({hex("82"), signedPart, hex("00")}), kEndOfInput},
      {concat({hex("8282"), kExampleCbor,
               hex("4103"
                   "0000")}),
       "unkown signature type"},
      {concat({hex("8282"), kExampleCbor,
               hex("00"
                   "0000")}),
       "not byte string"},
      {concat({hex("8282"), kExampleCbor}), kEndOfInput},
      {concat({hex("8282"), patched(0, 1, "40"), kSignatureCbor, hex("0000")}),
       "wrong type for uint64 field for Version "},
  };
  for (const auto& c : cases) {
    auto read = DeserializeFinishedTransaction(c.input);
    ASSERT_FALSE(read.ok()) << crypto::toHex(c.input);
    EXPECT_EQ(read.error().text(), c.error) << crypto::toHex(c.input);
  }
  // The counterpart to the refusals: the same parts with both heads right, gas used 0 and block 0,
  // are accepted.
  EXPECT_TRUE(DeserializeFinishedTransaction(concat({hex("82"), signedPart, hex("0000")})).ok());
}

TEST(SignedTransaction, SignedWithEachSchemeVerifiesAgainstTheSender) {
  setUpChainLibrary();
  const Bytes edSeed = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Bytes edPublic = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // The secp256k1 sender is an address derived from the key, but the ed25519 sender is the 32-byte
  // public key itself. The ed25519 signing key is the seed followed by the public key.
  const struct {
    std::uint8_t type;
    Bytes key;
    Bytes sender;
  } cases[] = {
      {SigTypeSecp256k1,
       hex("00000000000000000000000000000000000000000000000000000000000000"
           "01"),
       kFrom},
      {SigTypeED25519, concat({edSeed, edPublic}), edPublic},
  };
  for (const auto& c : cases) {
    FinishedTransaction tx;
    static_cast<Transaction&>(tx) = example();
    // The sender has to be set before signing, because SignHash() covers it.
    tx.From = NewFromBytes(c.sender).value();
    auto signature = Sign(c.type, c.key, tx.SignHash());
    ASSERT_TRUE(signature.ok());
    tx.Signature = *signature;
    // Verifying the copy that was read back shows that the encoding keeps everything the signature
    // covers.
    auto read = DeserializeFinishedTransaction(tx.Serialize()).value();
    EXPECT_TRUE(Verify(read.Signature, read.From.Payload(), read.SignHash()).ok());
    // One unit more changes SignHash(), so the old signature must no longer fit.
    read.Amount += 1;
    EXPECT_FALSE(Verify(read.Signature, read.From.Payload(), read.SignHash()).ok());
  }
}

}  // namespace
}  // namespace qel::chain
