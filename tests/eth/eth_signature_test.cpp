/*
 * Follows a raw Ethereum transaction from its hex text to a verdict on its signature.
 * DecodeEthData turns the text into a Transaction, ParseEthSignature lays out R, S and a recovery
 * byte, and VerifyEthSign runs the whole path and answers true or false. The helpers sign
 * transactions with one test key and write them back as hex, so inputs can be made on the spot.
 * Where log lines are checked, LogCapture has to be set up before the call under test.
 */
#include "eth/eth_signature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "log_capture.hpp"
#include "test_bytes.hpp"
#include "tx_fixtures.hpp"

namespace qel::eth {
namespace {

using testing::hexOf;
using testing::LogCapture;

using Lines = std::vector<std::string>;

std::string rawText(const Transaction& tx) {
  return "0x" + hexOf(encodeRlp(tx));
}

Transaction signedLegacy(std::uint64_t nonce, const BigInt& chainId) {
  LegacyTx tx = testing::eip155Unsigned();
  // A different nonce changes the signed hash and with it R, S and possibly the parity, which is
  // how the tests below obtain varied signatures from one key.
  tx.nonce = nonce;
  return signTransaction(tx, chainId, testing::testKey()).value();
}

Transaction signedDynamicFee(const BigInt& chainId) {
  DynamicFeeTx tx;
  tx.chainId = chainId;
  tx.gasFeeCap = 21000;
  tx.gas = 21000;
  return signTransaction(tx, chainId, testing::testKey()).value();
}

// Level, message and fields are joined by tabs. The error goes in unescaped, so it must hold no
// quote or backslash.
std::string errorLine(const std::string& message, const std::string& error) {
  return "error\t" + message + "\t{\"error\": \"" + error + "\"}";
}

// ---- DecodeEthData ----

TEST(DecodeEthData, ReadsLegacyAndTypedText) {
  LogCapture log;
  auto legacy = DecodeEthData(std::string("0x") + testing::kEip155Raw);
  ASSERT_TRUE(legacy.ok());
  EXPECT_EQ(legacy->value(), BigInt("1000000000000000000"));

  std::string upper = std::string("0X") + testing::kEip155Raw;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(DecodeEthData(upper).value(), *legacy);

  const Transaction typed = signedDynamicFee(2559);
  auto decoded = DecodeEthData(rawText(typed));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, typed);
  EXPECT_EQ(log.lines(), Lines{});
}

TEST(DecodeEthData, ErrorsAndTheirLogLines) {
  // Without the RLP string wrapper the type byte 0x02 reads as a complete one-byte item, and the
  // bytes after it count as surplus.
  const std::string bareTyped = "0x" + hexOf(encodeBinary(signedDynamicFee(2559)));
  struct Case {
    std::string text;
    std::string message;
    std::string error;
  };
  const Case cases[] = {
      {"", "hexutil Decode error", "empty hex string"},
      {testing::kEip155Raw, "hexutil Decode error", "hex string without 0x prefix"},
      {"0x1", "hexutil Decode error", "hex string of odd length"},
      {"0xf86g", "hexutil Decode error", "invalid hex string"},
      {"0x", "DecodeBytes error", "rlp: unexpected end of input"},
      {bareTyped, "DecodeBytes error", "rlp: input continues after the item"},
      {std::string("0x") + testing::kEip155Raw + "00", "DecodeBytes error",
       "rlp: input continues after the item"},
      {"0x820300", "DecodeBytes error", "transaction type 3 not supported"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps earlier lines out of the exact comparison.
    LogCapture log;
    auto tx = DecodeEthData(c.text);
    ASSERT_FALSE(tx.ok()) << c.text;
    EXPECT_EQ(tx.error().text(), c.error);
    EXPECT_EQ(log.lines(), Lines{errorLine(c.message, c.error)}) << c.text;
  }
}

// ---- ParseEthSignature ----

TEST(ParseEthSignature, Eip155ExampleIsRSAndRecoveryId) {
  const Transaction tx = DecodeEthData(std::string("0x") + testing::kEip155Raw).value();
  EXPECT_EQ(hexOf(ParseEthSignature(tx)),
            "28ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276"
            "67cbe9d8997f761aecb703304b3800ccf555c9f3dc64214b297fb1966a3b6d83"
            "00");
}

TEST(ParseEthSignature, LastByteByKind) {
  for (std::uint64_t nonce = 0; nonce < 8; ++nonce) {
    const Transaction tx = signedLegacy(nonce, 2559);
    // V is 2 * 2559 + 35 = 5153 plus the parity, so subtracting 5153 leaves the recovery id 0 or
    // 1.
    ASSERT_TRUE(tx.v() == 5153 || tx.v() == 5154);
    const Bytes sig = ParseEthSignature(tx);
    ASSERT_EQ(sig.size(), 65u);
    EXPECT_EQ(BigInt(sig[64]), tx.v() - 5153);
  }
  // Unprotected legacy: V 27 or 28 with chain id 0 gives 248 or 249.
  for (int v : {27, 28}) {
    // |27 - 8| - 27 is -8, which is 248 in 8 bits, and 28 gives -7, which is 249; adding 221 is
    // the same step modulo 256.
    Transaction tx = signedLegacy(0, 0);
    tx.setSignature(v, tx.r(), tx.s());
    EXPECT_EQ(ParseEthSignature(tx)[64], v + 221);
  }
  // Typed, chain 2559: |y - 5126| - 27 in 8 bits: 235 for y 0, 234 for y 1.
  for (int y : {0, 1}) {
    // 5126 is 2 * 2559 + 8. For y 0, 5126 - 27 = 5099, and 5099 - 19 * 256 = 235.
    Transaction tx = signedDynamicFee(2559);
    tx.setSignature(y, tx.r(), tx.s());
    EXPECT_EQ(ParseEthSignature(tx)[64], 235 - y);
  }
}

TEST(ParseEthSignature, PadsShortValuesAndKeepsLongOnes) {
  Transaction tx = signedLegacy(0, 1);
  // V 37 is chain 1 with parity 0, since 37 - 35 - 2 * 1 = 0, so the last byte is 00.
  tx.setSignature(37, 1, 2);
  EXPECT_EQ(hexOf(ParseEthSignature(tx)),
            std::string(62, '0') + "01" + std::string(62, '0') + "02" + "00");
  // 2^256 needs 33 bytes and is not cut: 33 + 32 + 1 = 66.
  tx.setSignature(37, BigInt(1) << 256, 2);
  EXPECT_EQ(ParseEthSignature(tx).size(), 66u);
}

// A legacy transaction for chain 2559 whose R is below 2^248.
Transaction legacyWithShortR() {
  for (std::uint64_t nonce = 0; nonce < 10000; ++nonce) {
    Transaction tx = signedLegacy(nonce, 2559);
    // Below 2^248 the top byte of the 32 is zero, which happens for about one signature in 256, so
    // 10000 nonces are ample.
    if (tx.r() < (BigInt(1) << 248)) return tx;
  }
  // ADD_FAILURE records the failure and goes on; FAIL returns without a value and would not
  // compile in a function that returns a Transaction.
  ADD_FAILURE() << "no signature with a short R";
  return {};
}

TEST(ParseEthSignature, ShortRStillGives65BytesAndVerifies) {
  const Transaction tx = legacyWithShortR();
  const Bytes sig = ParseEthSignature(tx);
  ASSERT_EQ(sig.size(), 65u);
  EXPECT_EQ(sig[0], 0);
  EXPECT_EQ(bigFromBytes(ByteView(sig).first(32)), tx.r());
  LogCapture log;
  EXPECT_TRUE(VerifyEthSign(rawText(tx)));
  EXPECT_EQ(log.lines(), Lines{});
}

// ---- VerifyEthSign ----

TEST(VerifyEthSign, TrueForEip155LegacyTransactions) {
  LogCapture log;
  EXPECT_TRUE(VerifyEthSign(std::string("0x") + testing::kEip155Raw));
  EXPECT_TRUE(VerifyEthSign(rawText(signedLegacy(3, 2559))));
  EXPECT_EQ(log.lines(), Lines{});
}

TEST(VerifyEthSign, FalseWhenNoKeyRecovers) {
  struct Case {
    const char* name;
    Transaction tx;
  };
  // Their last bytes are 248 or 249 and 235 or 234, as LastByteByKind shows, while a recovery id
  // must lie in 0 to 3.
  const Case cases[] = {
      {"unprotected legacy", signedLegacy(0, 0)},
      {"type 2, chain 2559", signedDynamicFee(2559)},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(VerifyEthSign(rawText(c.tx))) << c.name;
    EXPECT_EQ(log.lines(), Lines{errorLine("get pub key error", "invalid signature recovery id")})
        << c.name;
  }
}

TEST(VerifyEthSign, FalseAfterTwoLinesForTextThatDoesNotDecode) {
  struct Case {
    std::string text;
    std::string message;
    std::string error;
  };
  const Case cases[] = {
      {"not hex", "hexutil Decode error", "hex string without 0x prefix"},
      {"0x", "DecodeBytes error", "rlp: unexpected end of input"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(VerifyEthSign(c.text));
    // DecodeEthData logs the first line, and VerifyEthSign adds the second with the same error
    // text.
    EXPECT_EQ(log.lines(),
              (Lines{errorLine(c.message, c.error),
                     "info\tSendEthSignedTransaction decodeData error\t{\"error\": \"" + c.error +
                         "\"}"}));
  }
}

TEST(VerifyEthSign, FalseForSAboveHalfTheOrder) {
  // The order n of secp256k1. For a signature (R, S), the pair (R, n - S) with the other parity
  // fits the same key and message, so recovery succeeds and the refusal rests on S being in the
  // upper half. That is also why no recovery error is logged.
  const BigInt order("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  Transaction tx = signedLegacy(1, 2559);
  // The same point with the other S: recovery still gives a key.
  tx.setSignature(tx.v() == 5153 ? 5154 : 5153, tx.r(), order - tx.s());
  LogCapture log;
  EXPECT_FALSE(VerifyEthSign(rawText(tx)));
  EXPECT_EQ(log.lines(), Lines{});
}

TEST(VerifyEthSign, ChecksTheSignatureFormOnlyNotTheSender) {
  // The key recovered from the transaction hash belongs to nobody in
  // particular; a transaction changed after signing still passes.
  Transaction tx = signedLegacy(1, 2559);
  // The copy keeps V, R and S while the hash changes. R still names a curve point, so recovery
  // yields a key, though a different one, and the signature checks out against it.
  LegacyTx changed = std::get<LegacyTx>(tx.inner());
  changed.value += 1;
  EXPECT_TRUE(VerifyEthSign(rawText(changed)));
}

}  // namespace
}  // namespace qel::eth
