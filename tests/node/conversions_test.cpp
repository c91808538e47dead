// Node messages <-> chain records, without a network.
#include "node/conversions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/address.hpp"
#include "chain/network.hpp"

namespace {

using qel::Bytes;
namespace chain = qel::chain;
namespace node = qel::node;

// Fixture with small builders, so that each test states only the fields it is about. Equal fills
// give equal addresses, which lets a test compare whole records.
class Conversions : public ::testing::Test {
 protected:
  // Runs before every test, so the address texts written out below, which begin with Qel0, are
  // made and read with mainnet selected.
  void SetUp() override { chain::SetNetWork("mainnet"); }

  // The fill byte shows in the text form: 0xab reads as a run of "ab" after Qel0.
  static chain::Address secpAddress(std::uint8_t fill) {
    return *chain::newAddress(chain::kProtocolSecp256k1, Bytes(20, fill));
  }
  static chain::Address edAddress(std::uint8_t fill) {
    return *chain::newAddress(chain::kProtocolED25519, Bytes(32, fill));
  }

  // The three gas values differ by one each, so a conversion that swaps two of them fails. Input,
  // Version and Type keep their defaults.
  static chain::Transaction transfer() {
    chain::Transaction tx;
    tx.From = secpAddress(0xab);
    tx.To = edAddress(0x07);
    tx.Amount = 150000000000;
    // The largest unsigned 64-bit value; a signed or narrower step on the way would change it.
    tx.Nonce = 18446744073709551615u;
    tx.GasLimit = 21000;
    tx.GasFeeCap = 21001;
    tx.GasPrice = 21002;
    return tx;
  }

  static std::string text(const chain::Address& address) { return *address.String(); }
};

TEST_F(Conversions, TransferRequestCarriesTextsNumbersAndSignature) {
  auto tx = transfer();
  tx.Input = {0x01, 0x00, 0xff};
  const Bytes sign = {0x58, 0x02, 0x00, 0x9a};
  // These texts are not the addresses in tx, which shows that the request takes from and to as the
  // caller gives them and does not rebuild them from the record.
  const auto request = node::transactionRequest("Qel0as sent", "to as sent", tx, sign);
  EXPECT_EQ(request.from(), "Qel0as sent");
  EXPECT_EQ(request.to(), "to as sent");
  EXPECT_EQ(request.amount(), 150000000000u);
  EXPECT_EQ(request.nonce(), 18446744073709551615u);
  // The length is passed because the bytes hold a zero: without it the string would end after 0x58
  // 0x02.
  EXPECT_EQ(request.sign(), std::string("\x58\x02\x00\x9a", 4));
  EXPECT_EQ(request.gaslimit(), 21000u);
  EXPECT_EQ(request.gasfeecap(), 21001u);
  EXPECT_EQ(request.gasprice(), 21002u);
  EXPECT_EQ(request.input(), std::string("\x01\x00\xff", 3));
}

TEST_F(Conversions, RequestRebuildsTheSignedTransaction) {
  const auto tx = transfer();
  ASSERT_EQ(text(tx.From), "Qel0abababababababababababababababababababab");
  // The signature is left empty here, and the rebuild still succeeds: transactionFromRequest does
  // not need one, while signedTransactionFromRequest fails on it.
  const auto request = node::transactionRequest(text(tx.From), text(tx.To), tx, {});
  auto rebuilt = node::transactionFromRequest(request);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().text();
  EXPECT_EQ(*rebuilt, tx);
  EXPECT_EQ(rebuilt->Version, 0u);
  EXPECT_EQ(rebuilt->Type, 0);
  // Equal hashes mean that a signature made over the sender's record also fits the one rebuilt at
  // the other end.
  EXPECT_EQ(rebuilt->SignHash(), tx.SignHash());
}

TEST_F(Conversions, SignatureTravelsInItsCborForm) {
  const auto tx = transfer();
  chain::Signature signature{chain::SigTypeSecp256k1, Bytes(65, 0x5a)};
  const Bytes sign = signature.Serialize();
  auto request = node::transactionRequest(text(tx.From), text(tx.To), tx, sign);
  auto signedTx = node::signedTransactionFromRequest(request);
  ASSERT_TRUE(signedTx.ok()) << signedTx.error().text();
  EXPECT_EQ(signedTx->Signature, signature);
  // The cast compares just the transaction part; the signature was compared above.
  EXPECT_EQ(static_cast<const chain::Transaction&>(*signedTx), tx);

  struct Case {
    std::string sign;
    std::string error;
  };
  const std::string good(sign.begin(), sign.end());
  // In CBOR, 0x41 opens a byte string of one byte, so the third case is well formed and fails on
  // its type byte 7. 0x02 is the integer 2, so the fourth fails before a type is read.
  const std::vector<Case> cases = {
      {"", std::string(chain::kEndOfInput)},
      {good + std::string(1, '\0'), "extra bytes after signature"},
      {"\x41\x07", "unkown signature type"},
      {"\x02", "not byte string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Only the signature changes between cases, so the transaction part stays good and the error
    // must come from the signature.
    request.set_sign(c.sign);
    auto bad = node::signedTransactionFromRequest(request);
    ASSERT_FALSE(bad.ok()) << c.error;
    EXPECT_EQ(bad.error().text(), c.error);
  }
}

TEST_F(Conversions, RequestsThatDoNotMakeATransaction) {
  const auto tx = transfer();
  struct Case {
    std::string from, to;
    std::size_t inputSize;
    std::string error;
  };
  const std::string from = text(tx.From);
  const std::string to = text(tx.To);
  // One fault per case, with the other fields good. The last input is one byte over the limit:
  // 2097152 + 1 = 2097153, the size the message reports.
  const std::vector<Case> cases = {
      {"", to, 0, "invalid address string length"},
      {from, "leQ0abababababababababababababababababababab", 0, "unknow address network"},
      {from, to, chain::kMaxInputLength + 1, "t.Input: byte array too large (2097153)"},
  };
  for (const auto& c : cases) {
    auto request = node::transactionRequest(c.from, c.to, tx, {});
    request.set_input(std::string(c.inputSize, '\x01'));
    auto rebuilt = node::transactionFromRequest(request);
    ASSERT_FALSE(rebuilt.ok()) << c.error;
    EXPECT_EQ(rebuilt.error().text(), c.error);
  }
  auto request = node::transactionRequest(from, to, tx, {});
  // Exactly the limit is still accepted, so the bound is inclusive.
  request.set_input(std::string(chain::kMaxInputLength, '\x01'));
  EXPECT_TRUE(node::transactionFromRequest(request).ok());
}

TEST_F(Conversions, LookupResponsesCarryTheRecords) {
  chain::FinishedTransaction finished;
  // Assigns the base part alone; the signature and the fields a finished transaction adds are set
  // one by one below.
  static_cast<chain::Transaction&>(finished) = transfer();
  finished.Signature = {chain::SigTypeED25519, Bytes(64, 0x11)};
  finished.GasUsed = 21000;
  finished.BlockNum = 9;
  const auto byHash = node::txByHashResponse(finished);
  const Bytes serialized = finished.Serialize();
  // The response holds the record's own serialized bytes, so reading it back is a plain decode.
  EXPECT_EQ(byHash.data(), std::string(serialized.begin(), serialized.end()));
  auto readBack = node::finishedTransactionFromResponse(byHash);
  ASSERT_TRUE(readBack.ok()) << readBack.error().text();
  EXPECT_EQ(*readBack, finished);

  chain::Block block;
  block.Height = 9;
  block.Hash = Bytes(32, 0x22);
  block.Transactions = {finished};
  block.Miner = secpAddress(0x01);
  block.Difficulty = 1000;
  auto blockBack = node::blockFromResponse(node::blockResponse(block));
  ASSERT_TRUE(blockBack.ok()) << blockBack.error().text();
  EXPECT_EQ(*blockBack, block);

  // A response without data is an error, not an empty record.
  EXPECT_FALSE(node::finishedTransactionFromResponse({}).ok());
  EXPECT_FALSE(node::blockFromResponse({}).ok());
}

}  // namespace
