// The lookups through the HTTP server, against the fake node that answers
// with the CBOR of records built here: the whole reply body, the events,
// the two Value rules, the failures.
#include "api/wallet/tx_lookup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/block.hpp"
#include "crypto/hex.hpp"
#include "eth/erc20.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "node/conversions.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using namespace wallet_test;

// Holds either a response message or a grpc::Status, so one list can mix answers and failures of
// the node.
template <class Rpc>
using FakeNodeReply = qel::test::FakeNode::Reply<Rpc>;

const std::string kFrom(kSecpAddress);
const std::string kTo(kOtherAddress);
const std::string kContract(kTokenContract);
constexpr std::string_view kApprovalSignature =
    "8c5be1e5ebec7d5bd14f71427d1e84f3dd0314c0f7b2291e5b200ac8c7c3b925";

// The copy is as long as the text, so hex64 must not hold more than 64 digits. A shorter text
// would leave zeros at the right end, not at the left as a number would need.
Hash32 word(std::string_view hex64) {
  Hash32 out{};
  const Bytes bytes = hexBytes(hex64);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

chain::Address address(std::string_view hex) {
  return chain::NewFromBytes(hexBytes(hex)).value();
}
// A protocol 0 address is the byte 00 followed by the 20 bytes of the EVM address, 21 bytes in
// all.
chain::Address protocolZero(std::string_view evmHex) {
  return address("00" + std::string(evmHex));
}

// With the default type and input this is a plain native transfer. The block number 12 is written
// out again in txJson, so the two have to change together.
chain::FinishedTransaction finished(chain::Address from, chain::Address to, std::uint64_t amount,
                                    std::uint8_t type = 0, Bytes input = {}) {
  chain::FinishedTransaction tx;
  tx.Type = type;
  tx.From = std::move(from);
  tx.To = std::move(to);
  tx.Amount = amount;
  tx.Nonce = 4;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
  tx.Input = std::move(input);
  tx.Signature = chain::Signature{0, Bytes(65, 0x11)};
  tx.GasUsed = 21000;
  tx.BlockNum = 12;
  return tx;
}

eth::EvmLog evmLog(std::vector<Hash32> topics, Bytes data) {
  eth::EvmLog log;
  log.Address = eth::parseAddress("0x" + kContract).value();
  log.Topics = std::move(topics);
  log.Data = std::move(data);
  return log;
}

// word takes bare digits, so the two characters in front of the signature's digits are cut off.
const Hash32 kTransfer = word(std::string(eth::kTransferEventSignature.substr(2)));

// A raw signed Ethereum transaction of value 1.5 x 10^18.
std::string signedEthData() {
  // The value here differs from the Amount of 5 that the tests give the enclosing transaction, so
  // a reply shows which of the two it was taken from: 1.5 or 0.00000000005.
  eth::LegacyTx tx;
  tx.nonce = 1;
  tx.gasPrice = 1;
  tx.gas = 21000;
  tx.to = eth::parseAddress("0x" + kContract).value();
  tx.value = eth::BigInt("1500000000000000000");
  const auto signedTx = eth::signTransaction(tx, 2559, hexBytes(kSecpKey));
  return eth::encodePrefixedHex(eth::encodeRlp(signedTx.value()));
}

// The payload of an EVM transaction: seven log entries, three of them
// Transfer events that count.
Bytes evmInput(std::string ethData) {
  eth::EvmContract payload;
  payload.EthData = std::move(ethData);
  // 24 filler digits and 40 address digits fill the 32-byte topic. The expected events show the
  // address alone, so only the last 20 bytes may be used.
  const Hash32 from = word(std::string(24, 'f') + kFrom);  // upper bytes not zero
  const Hash32 to = word(std::string(24, 'a') + kTo);
  // The data is read as one big-endian number of any length, not as a first 32-byte word: byte 31
  // weighs 2^256 and byte 63 weighs 1, which gives the 78-digit amount in kEventsJson.
  Bytes wide(64, 0);  // 2^256 + 2
  wide[31] = 1;
  wide[63] = 2;
  payload.Logs.push_back(evmLog({kTransfer, from, to}, wide));
  // An absent entry is passed over and does not end the list; the events behind it are still
  // expected.
  payload.Logs.push_back(std::nullopt);
  payload.Logs.push_back(evmLog({}, {0x01}));
  // A Transfer needs the signature and both addresses, so two topics are too few and the entry is
  // left out.
  payload.Logs.push_back(evmLog({kTransfer, from}, {0x01}));
  payload.Logs.push_back(evmLog({word(kApprovalSignature), from, to}, {0x01}));
  payload.Logs.push_back(evmLog({kTransfer, to, from, from}, {0x01}));  // the 4th topic is ignored
  // Empty data does not disqualify an event; it is reported with the amount 0.
  payload.Logs.push_back(evmLog({kTransfer, from, to}, {}));
  const std::string json = eth::encodeEvmData(payload);
  return Bytes(json.begin(), json.end());
}

// Replies are compared as text, so the order of the keys counts, as does the quoted amount. The
// contract is shown in checksummed form without a Qel0, unlike the two parties.
std::string eventJson(const std::string& from, const std::string& to, const std::string& amount) {
  return "{\"ContractAddr\":\"" + std::string(kTokenContractChecksummed) +
         "\",\"FromAddr\":\"Qel0" + from + "\",\"ToAddr\":\"Qel0" + to + "\",\"Amount\":\"" +
         amount + "\"}";
}
// The initialiser reads kFrom and kTo, so it must stay below them: objects in one source file are
// initialised in the order of their definitions.
const std::string kEventsJson =
    "[" +
    eventJson(kFrom, kTo,
              "115792089237316195423570985008687907853269984665640564039457584007913129639938") +
    "," + eventJson(kTo, kFrom, "1") + "," + eventJson(kFrom, kTo, "0") + "]";

// Address texts and value come from the caller, so each test spells out what it expects of them;
// the hash and type are taken from the record. log is inserted as raw JSON.
std::string txJson(const chain::FinishedTransaction& tx, const std::string& from,
                   const std::string& to, const std::string& value, const std::string& log) {
  return "{\"BlockNum\":12,\"FromAddr\":\"" + from + "\",\"ToAddr\":\"" + to + "\",\"Value\":\"" +
         value + "\",\"Hash\":\"" + tx.HashToString() + "\",\"TxType\":\"" +
         std::to_string(tx.Type) + "\",\"Log\":" + log + "}";
}

std::string edAddress() {
  return "Qel" + chain::EncodeAddr(hexBytes(kEdPublic));
}

// A block without transactions (a block always has a miner).
chain::Block emptyBlock() {
  chain::Block block;
  block.Height = 12;
  // An empty address is written to CBOR but refused when read, so without a miner the lookup would
  // fail on decoding the block.
  block.Miner = protocolZero(kTo);
  return block;
}

message::resp_tx_by_hash txReply(const chain::FinishedTransaction& tx) {
  return node::txByHashResponse(tx);
}

// Each test gets its own server and fake node. The answer has to be set before the request is
// made, and the node's record of requests can be read afterwards.
class TxLookup : public ::testing::Test {
 protected:
  void answerHash(message::resp_tx_by_hash reply) {
    // The reply is captured by copy because the handler runs after this method has returned and
    // its parameter is gone.
    server.node.on<rpc::GetTxByHash>([reply](const message::req_tx_by_hash&) { return reply; });
  }
  void answerBlock(message::resp_block reply) {
    server.node.on<rpc::GetBlockByNum>(
        [reply](const message::req_block_by_number&) { return reply; });
  }

  WalletServer server;
};

TEST_F(TxLookup, NativeTransactionByHash) {
  // 150000000000 units at 11 decimals are the 1.5 expected below. The receiver is an ed25519 key,
  // so its text is base58 and not hex.
  const auto tx = finished(protocolZero(kFrom), address(kEdPublic), 150000000000);
  answerHash(txReply(tx));
  EXPECT_EQ(server.get("/api/GetTxByHash?hash=ab%20CD"),
            okBody(txJson(tx, "Qel0" + kFrom, edAddress(), "1.5", "[]")));
  const auto requests = server.node.requests<rpc::GetTxByHash>();
  ASSERT_EQ(requests.size(), 1u);
  // The parameter reaches the node URL-decoded, with its case kept and without a check that it is
  // hex.
  EXPECT_EQ(requests[0].hash(), "ab CD");
}

TEST_F(TxLookup, EvmTransactionByHashReportsItsEventsAndTheNativeValue) {
  // The payload carries an Ethereum value of 1.5, but the lookup by hash reports the native
  // Amount: 5 units are 0.00000000005.
  const auto tx =
      finished(protocolZero(kFrom), protocolZero(kContract), 5, 2, evmInput(signedEthData()));
  answerHash(txReply(tx));
  EXPECT_EQ(server.get("/api/GetTxByHash?hash=x"),
            okBody(txJson(tx, "Qel0" + kFrom, "Qel0" + kContract, "0.00000000005", kEventsJson)));
}

TEST_F(TxLookup, AnAddressWithoutTextFormIsLeftEmpty) {
  // 25 bytes are accepted as a raw address but match no protocol, so there is no text for them.
  // The lookup still succeeds and leaves that one field empty.
  const auto tx = finished(address(std::string(50, '7')), protocolZero(kTo), 1);
  answerHash(txReply(tx));
  EXPECT_EQ(server.get("/api/GetTxByHash?hash=x"),
            okBody(txJson(tx, "", "Qel0" + kTo, "0.00000000001", "[]")));
}

TEST_F(TxLookup, HashLookupFailuresAnswerAnEmptyObject) {
  // Without its last byte the record ends too early, so the node answers well but the decoding
  // fails.
  auto truncated = txReply(finished(protocolZero(kFrom), protocolZero(kTo), 1));
  truncated.mutable_data()->pop_back();
  const std::vector<FakeNodeReply<rpc::GetTxByHash>> replies = {
      grpc::Status(grpc::StatusCode::NOT_FOUND, "no such transaction"),
      message::resp_tx_by_hash(),  // empty data
      truncated,
  };
  for (const auto& reply : replies) {
    server.node.on<rpc::GetTxByHash>([reply](const message::req_tx_by_hash&) { return reply; });
    EXPECT_EQ(server.get("/api/GetTxByHash?hash=x"), errBody("{}"));
  }
  // Stopping comes last, since the node answers nothing after it. A failed connection gives the
  // same body as the failures above.
  server.node.stop();
  EXPECT_EQ(server.get("/api/GetTxByHash?hash=x"), errBody("{}"));
}

// The four transactions cover the Value rule of the listing. A native one shows its Amount; an EVM
// one with events shows the Ethereum value; one whose Ethereum data cannot be decoded shows 0 but
// keeps its events; one without logs falls back to the Amount, though its Ethereum data is good.
TEST_F(TxLookup, BlockListingReportsTheEthereumValueOfEvmTransactions) {
  chain::Block block = emptyBlock();
  eth::EvmContract noLogs;
  noLogs.EthData = signedEthData();
  const std::string noLogsJson = eth::encodeEvmData(noLogs);
  block.Transactions = {
      finished(protocolZero(kFrom), address(kEdPublic), 150000000000),
      finished(protocolZero(kFrom), protocolZero(kContract), 5, 2, evmInput(signedEthData())),
      finished(protocolZero(kFrom), protocolZero(kContract), 5, 2, evmInput("zz")),
      finished(protocolZero(kFrom), protocolZero(kContract), 5, 2,
               Bytes(noLogsJson.begin(), noLogsJson.end())),
  };
  answerBlock(node::blockResponse(block));
  // The capture has to be in place before the request, because the decoding error is printed while
  // the request is handled.
  StdoutCapture out;
  const std::string body = server.get("/api/GetTxByBlock?blockNum=12");
  const auto& txs = block.Transactions;
  const std::string contract = "Qel0" + kContract;
  EXPECT_EQ(body, okBody("[" + txJson(txs[0], "Qel0" + kFrom, edAddress(), "1.5", "[]") + "," +
                         txJson(txs[1], "Qel0" + kFrom, contract, "1.5", kEventsJson) + "," +
                         txJson(txs[2], "Qel0" + kFrom, contract, "0", kEventsJson) + "," +
                         txJson(txs[3], "Qel0" + kFrom, contract, "0.00000000005", "[]") + "]"));
  // Exactly one line is expected: of the four transactions only the one with zz as its data fails
  // to decode.
  EXPECT_EQ(plainLines(out.take(), {"DecodeEthData"}),
            std::vector<std::string>{"DecodeEthData  err hex string without 0x prefix"});
}

TEST(EvmValueText, TheValueInUnitsOfTenToTheEighteen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1500000000000000000", "1.5"},
      {"1", "0.000000000000000001"},
      {"2000000000000000000", "2"},
      {"0", "0"},
      {"123456789000000000000000", "123456.789"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(evmValueText(BigInt(value)), text);
}

TEST_F(TxLookup, EmptyBlockAnswersNull) {
  answerBlock(node::blockResponse(emptyBlock()));
  // A block without transactions gives null and not an empty array, and it still counts as a
  // success.
  EXPECT_EQ(server.get("/api/GetTxByBlock?blockNum=0"), okBody("null"));
}

TEST_F(TxLookup, BlockNumIsTheParameterAsUnsigned) {
  answerBlock(node::blockResponse(emptyBlock()));
  // The text is read as a signed 64-bit number and then taken as unsigned: -1 becomes 2^64 - 1,
  // and numbers too large stop at 2^63 - 1 or -2^63. Text without a number, or no parameter, gives
  // 0. %2B is an encoded plus sign.
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"?blockNum=-1", 18446744073709551615u},
      {"?blockNum=abc", 0},
      {"", 0},
      {"?blockNum=99999999999999999999", 9223372036854775807u},
      {"?blockNum=-99999999999999999999", 9223372036854775808u},
      {"?blockNum=%2B42", 42},
  };
  for (const auto& [query, height] : cases)
    EXPECT_EQ(server.get("/api/GetTxByBlock" + query), okBody("null"));
  const auto requests = server.node.requests<rpc::GetBlockByNum>();
  // The loop below indexes requests by case, so a missing request must stop the test here.
  ASSERT_EQ(requests.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(requests[i].height(), cases[i].second) << cases[i].first;
}

TEST_F(TxLookup, BlockListingFailuresAnswerAnEmptyObject) {
  chain::Block block = emptyBlock();
  // The block carries a transaction so that the truncated reply could yield part of a list; the
  // answer must still be the empty object.
  block.Transactions = {finished(protocolZero(kFrom), protocolZero(kTo), 1)};
  auto truncated = node::blockResponse(block);
  truncated.mutable_data()->pop_back();
  const std::vector<FakeNodeReply<rpc::GetBlockByNum>> replies = {
      grpc::Status(grpc::StatusCode::NOT_FOUND, "no such block"),
      message::resp_block(),  // empty data
      truncated,
  };
  for (const auto& reply : replies) {
    server.node.on<rpc::GetBlockByNum>(
        [reply](const message::req_block_by_number&) { return reply; });
    EXPECT_EQ(server.get("/api/GetTxByBlock?blockNum=1"), errBody("{}"));
  }
  server.node.stop();
  EXPECT_EQ(server.get("/api/GetTxByBlock?blockNum=1"), errBody("{}"));
}

}  // namespace
}  // namespace qel::api::wallet
