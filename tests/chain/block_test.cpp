/*
 * Checks that a block survives writing to CBOR and reading back, that a damaged one is refused
 * with the error of the item at fault, and that such failures are logged. The blocks come from
 * sampleBlock, which fills the fields and leaves the bytes to the writer, or from kEmptyBlock,
 * which spells out the bytes and so pins the format apart from the writer. The items follow one
 * another without names or an outer array head, so position alone ties a value to its field, and
 * patched replaces items of kEmptyBlock by offset.
 */
#include "chain/block.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

#include "chain/loggers.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using boost::multiprecision::cpp_int;
using testing::concat;
using testing::hex;

// Keeps the lines SugarLogger writes while it lives.
class SugarCapture {
 public:
  SugarCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    // Level and message only: a time stamp in the pattern would make the text impossible to
    // compare.
    sink_->set_pattern("%l|%v");
    SugarLogger().backend().sinks().push_back(sink_);
  }
  // The logger outlives this object and the sink writes into lines_, so the sink must be taken out
  // before the stream is destroyed. Only this object's own sink is removed.
  ~SugarCapture() {
    auto& sinks = SugarLogger().backend().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const { return lines_.str(); }

 private:
  // Must stay above sink_: members are initialised in the order of declaration, and the sink is
  // built on this stream.
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Several fields follow the nonce, so two records in a block differ and a mix-up would show. Nonce
// 0 gives the edge case of an empty Input and an Amount of 0.
FinishedTransaction transaction(std::uint64_t nonce) {
  FinishedTransaction tx;
  tx.From = NewFromBytes(hex("007e5f4552091a69125d5dfcb7b8c2659029395bdf")).value();
  tx.To = NewFromBytes(Bytes(32, static_cast<std::uint8_t>(nonce))).value();
  tx.Amount = 100 * nonce;
  tx.Nonce = nonce;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
  tx.Input = Bytes(nonce, 0x42);
  tx.Signature = {SigTypeED25519, Bytes(64, static_cast<std::uint8_t>(nonce))};
  tx.GasUsed = 21000;
  tx.BlockNum = 77;
  return tx;
}

Block sampleBlock(std::size_t transactions) {
  Block block;
  block.Height = 77;
  block.PrevHash = Bytes(32, 1);
  block.Hash = Bytes(32, 2);
  for (std::size_t i = 0; i < transactions; ++i) block.Transactions.push_back(transaction(i));
  block.Root = Bytes(32, 3);
  block.SnapRoot = Bytes(32, 4);
  block.Version = 1;
  block.Timestamp = 1700000000;
  block.UsedTime = 12;
  block.Miner = NewFromBytes(hex("009d8a62f656a8d1615c1294fd71e9cfb3e4855a4f")).value();
  // 2^100 does not fit into 64 bits, so a round trip shows that the difficulty is not cut to an
  // integer field.
  block.Difficulty = cpp_int(1) << 100;
  block.GlobalDifficulty = cpp_int("123456789012345678901234567890");
  block.Nonce = 5;
  block.GasLimit = 8000000;
  block.GasUsed = 21000 * transactions;
  return block;
}

// A block without transactions, written out item by item.
const Bytes kEmptyBlock = concat({
    hex("1a00bc614e"),                        // Height 12345678
    hex("42aaaa"),                            // PrevHash
    hex("41bb"),                              // Hash
    hex("00"),                                // no transactions
    hex("40"),                                // Root
    hex("40"),                                // SnapRoot
    hex("02"),                                // Version
    hex("1a6553f100"),                        // Timestamp 1700000000
    hex("0c"),                                // UsedTime
    hex("55"), Bytes(21, 0),                  // Miner
    hex("40"),                                // Difficulty 0
    hex("420100"),                            // GlobalDifficulty 256
    hex("07"), hex("1a007a1200"), hex("00"),  // Nonce, GasLimit 8000000, GasUsed
});

TEST(BlockCbor, ReadsItemByItem) {
  auto block = Deserialize(kEmptyBlock);
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(block->Height, 12345678u);
  EXPECT_EQ(block->PrevHash, hex("aaaa"));
  EXPECT_EQ(block->Hash, hex("bb"));
  EXPECT_TRUE(block->Transactions.empty());
  EXPECT_TRUE(block->Root.empty());
  EXPECT_EQ(block->Version, 2u);
  EXPECT_EQ(block->Timestamp, 1700000000u);
  EXPECT_EQ(block->UsedTime, 12u);
  EXPECT_EQ(block->Miner, ZeroAddress);
  // An empty byte string stands for zero. For the next field the bytes 01 00 give 1 x 256 + 0 =
  // 256.
  EXPECT_EQ(block->Difficulty, 0);
  EXPECT_EQ(block->GlobalDifficulty, 256);
  EXPECT_EQ(block->Nonce, 7u);
  EXPECT_EQ(block->GasLimit, 8000000u);
  EXPECT_EQ(block->GasUsed, 0u);
  // The writer gives the same bytes back.
  EXPECT_EQ(block->Serialize(), kEmptyBlock);
}

TEST(BlockCbor, SeveralTransactionsRoundTrip) {
  const Block block = sampleBlock(5);
  const Bytes bytes = concat({block.Serialize(), hex("ffff")});  // trailing bytes ignored
  auto read = Deserialize(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, block);
  ASSERT_EQ(read->Transactions.size(), 5u);
  // Each nonce was set to the record's index, so this shows that the order is kept.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(read->Transactions[i].Nonce, i);
  EXPECT_EQ(read->Difficulty, cpp_int(1) << 100);
}

TEST(BlockCbor, DifficultyBytesAreBigEndian) {
  Block block = sampleBlock(0);
  block.Difficulty = 0x0102;
  block.GlobalDifficulty = 0;
  const Bytes bytes = block.Serialize();
  // Difficulty directly follows the miner, so the miner's encoding serves as a landmark: one head
  // byte and 21 address bytes make 22, the offset used below. There 0x0102 must appear as 42 01
  // 02, high byte first, followed by 40 for the zero of GlobalDifficulty.
  const Bytes miner = concat({hex("55"), block.Miner.raw()});
  auto at = std::search(bytes.begin(), bytes.end(), miner.begin(), miner.end());
  ASSERT_NE(at, bytes.end());
  EXPECT_EQ(Bytes(at + 22, at + 26), hex("420102"
                                         "40"));
}

// The empty block with the item at [at, at + length) replaced.
Bytes patched(std::size_t at, std::size_t length, std::string_view replacement) {
  // The replacement may be longer or shorter than the item it replaces; the offsets refer to the
  // unpatched block.
  return testing::patched(kEmptyBlock, at, length, replacement);
}

// Each patch spoils one item and leaves those before it valid, so the error shows which field the
// reader had reached. With a count of 1 the reader expects a transaction and meets the byte string
// of Root instead. A count of 2^64 - 1 must fail in the same way, at the first record and not by
// setting aside room for them all.
TEST(BlockCbor, Refusals) {
  // Offsets: Height 0, PrevHash 5, Hash 8, count 10, Root 11, SnapRoot 12,
  // Version 13, Timestamp 14, UsedTime 19, Miner 20, Difficulty 42,
  // GlobalDifficulty 43, Nonce 46, GasLimit 47, GasUsed 52.
  const struct {
    Bytes input;
    std::string_view error;
  } cases[] = {
      {{}, kEndOfInput},
      {patched(0, 5, "40"), "wrong type for uint64 field for height"},
      {patched(5, 3, "00"), "expected byte array"},
      {patched(8, 2, "f6"), "expected byte array"},
      {patched(10, 1, "80"), "wrong type for uint64 field for transactions(len)"},
      {patched(10, 1, "01"), "cbor input should be of type array"},
      {patched(10, 1, "1bffffffffffffffff"), "cbor input should be of type array"},
      {patched(11, 1, "00"), "expected byte array"},
      {patched(12, 1, "00"), "expected byte array"},
      {patched(13, 1, "40"), "wrong type for uint64 field for version"},
      {patched(14, 5, "40"), "wrong type for uint64 field for  Timestamp"},
      {patched(19, 1, "40"), "wrong type for uint64 field for  UsedTime"},
      {patched(20, 22, "40"), "cbor input should not contain empty addresses"},
      {patched(42, 1, "00"), "expected byte array"},
      {patched(43, 3, "00"), "expected byte array"},
      {patched(43, 3, "5bffffffffffffffff"), kEndOfInput},
      {patched(46, 1, "40"), "wrong type for uint64 field for nonce"},
      {patched(47, 5, "40"), "wrong type for uint64 field for gaslimit"},
      {patched(52, 1, "40"), "wrong type for uint64 field for  gaslimit"},
      {Bytes(kEmptyBlock.begin(), kEmptyBlock.end() - 1), kEndOfInput},
  };
  for (const auto& c : cases) {
    auto block = Deserialize(c.input);
    ASSERT_FALSE(block.ok()) << crypto::toHex(c.input);
    EXPECT_EQ(block.error().text(), c.error) << crypto::toHex(c.input);
  }
}

// 1903e8 is the count 1000. The two records are read, and the third meets the end of the input.
TEST(BlockCbor, CountBeyondTheRecordsEndsEarly) {
  // A count of 1000 with two transactions present.
  const Bytes bytes = concat({hex("00"
                                  "40"
                                  "40"
                                  "1903e8"),
                              transaction(1).Serialize(), transaction(2).Serialize()});
  auto read = Deserialize(bytes);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), kEndOfInput);
}

TEST(BlockCbor, BadTransactionFailsTheBlock) {
  Block block = sampleBlock(3);
  Bytes bytes = block.Serialize();
  // transaction fills each signature with its nonce, so these bytes occur once and the search
  // finds the middle record, with a good one on either side.
  const Bytes signature = block.Transactions[1].Signature.Serialize();
  auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
  // The byte is changed through this iterator next, so the test must stop if nothing was found.
  ASSERT_NE(at, bytes.end());
  at[2] = 0x07;  // the type byte
  auto read = Deserialize(bytes);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), "unkown signature type");
}

TEST(BlockCbor, FailuresAreLogged) {
  // The capture has to exist before the read, since lines logged earlier are not kept.
  SugarCapture capture;
  EXPECT_FALSE(Deserialize({}).ok());
  // The message ends in a line break of its own and the logger adds another, hence the two at the
  // end.
  EXPECT_EQ(capture.text(), "info|Deserialize error:" + std::string(kEndOfInput) + "\n\n");
}

TEST(BlockCbor, MinerFailureIsLoggedTwice) {
  SugarCapture capture;
  // Offset 20 with length 22 is the whole miner item, and 00 puts an integer where a byte string
  // belongs. The miner's own line comes first, then the one for the whole block with the same
  // error.
  EXPECT_FALSE(Deserialize(patched(20, 22, "00")).ok());
  const std::string error = "cbor type for address unmarshal was not byte string";
  EXPECT_EQ(capture.text(), "info|Miner.UnmarshalCBOR error:" + error + "\n" +
                                "info|Deserialize error:" + error + "\n\n");
}

}  // namespace
}  // namespace qel::chain
