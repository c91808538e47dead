/*
 * Exercises the JSON form of an EVM contract record in both directions. The reader tests go from a
 * full document through empty, ignored, repeated and malformed input, and compare decoded fields,
 * whole EvmContract values or error texts. The writer tests feed the output of encodeEvmData back
 * to the reader and also compare it byte for byte. Many documents are put together around logJson,
 * which gives a valid log that a test can extend or spoil.
 */
#include "eth/evm_contract.hpp"

#include <gtest/gtest.h>

#include <string>

#include "eth/erc20.hpp"
#include "eth/evm_contract_writer.hpp"
#include "log_capture.hpp"
#include "test_bytes.hpp"
#include "tx_fixtures.hpp"

namespace qel::eth {
namespace {

using testing::hexOf;
using testing::repeat;

Result<EvmContract> decode(std::string_view json) {
  return DecodeEvmData(asBytes(json));
}

const std::string kAddressA = "0x" + repeat("aa", 20);
const std::string kHash1 = "0x" + repeat("11", 32);

// A log object with the four required keys and the given extra members.
std::string logJson(const std::string& extra = "") {
  // `extra` must start with its own comma. Since the last of two equal keys wins, it can also
  // override a required member: `,"data":null` leaves a log whose data counts as absent.
  return R"({"address":")" + kAddressA + R"(","topics":[")" + kHash1 +
         R"("],"data":"0x0102","transactionHash":")" + kHash1 + "\"" + extra + "}";
}

TEST(DecodeEvmData, FullDocument) {
  // The log list holds a log with the optional members, a null and a log without them; the white
  // space after the document must be accepted.
  const std::string json = R"({
    "evm signed data": "0xf86c",
    "qel sign hash": "AAEC",
    "contract operation": "call",
    "create code": "YWJj",
    "origin": "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed",
    "contract address": "0x)" +
                           repeat("bb", 20) + R"(",
    "call input code": "qQWcuw==",
    "call ret": "ok",
    "call status": true,
    "evm logs": [)" +
                           logJson(R"(,"blockNumber":"0x1b4","transactionIndex":"0x0",
      "blockHash":"0x)" + repeat("22", 32) +
                                   R"(","logIndex":"0x2","removed":true)") +
                           ", null, " + logJson() + "]}\n\t ";
  auto contract = decode(json);
  ASSERT_TRUE(contract.ok()) << contract.error().text();
  EXPECT_EQ(contract->EthData, "0xf86c");
  // Byte fields of the contract are base64, so "AAEC" is 00 01 02, while addresses, hashes and log
  // data are hex with 0x.
  EXPECT_EQ(hexOf(contract->MsgHash), "000102");
  EXPECT_EQ(contract->Operation, "call");
  EXPECT_EQ(hexOf(contract->CreateCode), "616263");
  EXPECT_EQ(hexOf(contract->Origin), "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
  EXPECT_EQ(hexOf(contract->ContractAddr), repeat("bb", 20));
  EXPECT_EQ(hexOf(contract->CallInput), "a9059cbb");
  EXPECT_EQ(contract->Ret, "ok");
  EXPECT_TRUE(contract->Status);
  ASSERT_EQ(contract->Logs.size(), 3u);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(contract->Logs[0].has_value());
  const EvmLog& log = *contract->Logs[0];
  EXPECT_EQ(hexOf(log.Address), repeat("aa", 20));
  ASSERT_EQ(log.Topics.size(), 1u);
  EXPECT_EQ(hexOf(log.Topics[0]), repeat("11", 32));
  EXPECT_EQ(hexOf(log.Data), "0102");
  // 0x1b4 is 256 + 11 * 16 + 4 = 436; block and index numbers arrive as hex strings, not as JSON
  // numbers.
  EXPECT_EQ(log.BlockNumber, 0x1b4u);
  EXPECT_EQ(hexOf(log.TxHash), repeat("11", 32));
  EXPECT_EQ(log.TxIndex, 0u);
  EXPECT_EQ(hexOf(log.BlockHash), repeat("22", 32));
  EXPECT_EQ(log.Index, 2u);
  EXPECT_TRUE(log.Removed);
  // A null entry keeps its place as an empty optional, so the log after it stays at index 2.
  EXPECT_FALSE(contract->Logs[1].has_value());
  ASSERT_TRUE(contract->Logs[2].has_value());
  // Optional members left out of a log keep their defaults.
  EXPECT_EQ(contract->Logs[2]->BlockNumber, 0u);
  EXPECT_FALSE(contract->Logs[2]->Removed);
}

TEST(DecodeEvmData, EmptyPayloads) {
  // A null leaves the fields used here at their defaults. The two address fields are not among
  // them, since null is refused there, as Refusals shows.
  const char* documents[] = {"null",
                             " null \n",
                             "{}",
                             " { } ",
                             R"({"evm logs":null,"call ret":null,"call status":null,
                                 "qel sign hash":null,"evm signed data":null})",
                             R"({"evm logs":[]})",
                             R"({"unknown":[1,{"a":null}],"x":5})"};
  for (const char* document : documents) {
    auto contract = decode(document);
    ASSERT_TRUE(contract.ok()) << document << ": " << contract.error().text();
    EXPECT_EQ(*contract, EvmContract{}) << document;
  }
}

// Nested `levels` deep in arrays: "[[...]]".
std::string nested(std::size_t levels) {
  // nested(2) is "[[]]"; the innermost array is empty, so the text is well-formed JSON and depth
  // is the one thing that varies.
  return std::string(levels, '[') + std::string(levels, ']');
}

// The value of a key that matches no field is checked as JSON but never
// converted: numbers of any size and escapes of lone surrogates pass, at the
// top and inside a log object alike.
TEST(DecodeEvmData, IgnoredValuesAreSkippedUnconverted) {
  // The first two are one above the largest unsigned 64-bit value and one below the smallest
  // signed one, and 1e309 is beyond the range of a double, so converting them would fail or lose
  // the value. A lone surrogate stands for no character and cannot become valid UTF-8.
  const std::string ignored[] = {
      "18446744073709551616",
      "-9223372036854775809",
      "1e309",
      "-0.0000000000000000000000000000000000000000000000000000000000001e-400",
      R"([1e999,{"a":123456789012345678901234567890123}])",
      R"("\ud800")",
      R"("\udc00 and \ud83d\u0041")",
      R"({"\ud800":["\udfff"]})",
      R"({"a":[true,false,null,"\"\\\/\b\f\n\r\t\u00e9",-0,0.5E+3]})",
      // 1024 levels in all, the reader's limit: the document's object, the
      // log list and the log object hold the rest.
      nested(1021),
  };
  // Holds the same fields as the documents below without the ignored key, so equality shows that
  // skipping left no trace.
  const std::string reference =
      R"({"call ret":"ok","evm logs":[)" + logJson(R"(,"removed":true)") + "]}";
  auto expected = decode(reference);
  ASSERT_TRUE(expected.ok()) << expected.error().text();
  for (const std::string& value : ignored) {
    // The ignored key comes before known ones at both levels. If skipping ended a character too
    // early or too late, "call ret" or "removed" would be lost or the document refused.
    const std::string json = R"({"zzz":)" + value + R"(,"call ret":"ok","evm logs":[)" +
                             logJson(R"(,"zzz":)" + value + R"(,"removed":true)") + "]}";
    auto contract = decode(json);
    ASSERT_TRUE(contract.ok()) << value.substr(0, 80) << ": " << contract.error().text();
    EXPECT_EQ(*contract, *expected) << value.substr(0, 80);
  }
  // A key that no field can match, because it holds a lone surrogate.
  auto surrogateKey = decode(R"({"\ud800":1e999,"call ret":"ok"})");
  ASSERT_TRUE(surrogateKey.ok()) << surrogateKey.error().text();
  EXPECT_EQ(surrogateKey->Ret, "ok");
}

TEST(DecodeEvmData, KeysInAnyLetterCaseAndTheLastOfTwice) {
  // The log list appears twice, first with one entry and then with two. A size of 2 shows that the
  // later list replaces the earlier one, where appending would give 3.
  auto contract = decode(R"({"EVM LOGS":[)" + logJson() + R"(],"Call Status":true,
      "ORIGIN":")" + kAddressA +
                         R"(","call ret":"first","CALL RET":"second",
      "evm logs":[)" + logJson() +
                         "," + logJson() + "]}");
  ASSERT_TRUE(contract.ok()) << contract.error().text();
  EXPECT_EQ(contract->Logs.size(), 2u);
  EXPECT_TRUE(contract->Status);
  EXPECT_EQ(hexOf(contract->Origin), repeat("aa", 20));
  EXPECT_EQ(contract->Ret, "second");

  auto escapedKey = decode(R"({"\u0063all R\u0045T":"ok"})");
  ASSERT_TRUE(escapedKey.ok()) << escapedKey.error().text();
  EXPECT_EQ(escapedKey->Ret, "ok");

  // An empty topics array counts as present, whereas leaving the key out is an error.
  auto upperLogKeys = decode(R"({"evm logs":[{"ADDRESS":")" + kAddressA +
                             R"(","Topics":[],"DATA":"0x","TransactionHash":")" + kHash1 +
                             R"(","LOGINDEX":"0x7"}]})");
  ASSERT_TRUE(upperLogKeys.ok()) << upperLogKeys.error().text();
  EXPECT_EQ(upperLogKeys->Logs[0]->Index, 7u);
  EXPECT_TRUE(upperLogKeys->Logs[0]->Topics.empty());
}

TEST(DecodeEvmData, Refusals) {
  struct Case {
    std::string json;
    std::string error;  // exact, or a prefix when it ends in "..."
  };
  // Written out by hand because logJson puts topics in.
  const std::string noTopics =
      R"({"address":")" + kAddressA + R"(","data":"0x","transactionHash":")" + kHash1 + "\"}";
  // Rows that end in dots are refused as JSON, and their wording is left open; the others fix the
  // exact text. Two nested rows sit one level past the limit of 1024: 1024 arrays plus the object
  // make 1025, and so do 1022 arrays plus object, list and log. The row with 100000 levels goes
  // far beyond, where a reader recursing without a limit could exhaust the stack.
  const Case cases[] = {
      {"", "json: ..."},
      {"   ", "json: ..."},
      {"{", "json: ..."},
      {"{} {}", "json: ..."},
      {"{} x", "json: ..."},
      {"{\"call ret\":\"\xff\"}", "json: ..."},  // not UTF-8
      {"[]", "json: the EVM payload must be an object"},
      {"\"text\"", "json: the EVM payload must be an object"},
      {"5", "json: the EVM payload must be an object"},
      {R"({"origin":null})", R"(json: "origin": must be a string)"},
      {R"({"contract address":null})", R"(json: "contract address": must be a string)"},
      {R"({"origin":")" + repeat("aa", 20) + "\"}",
       R"(json: "origin": address must be 0x and 40 hex digits: hex string without 0x prefix)"},
      {R"({"origin":"0x)" + repeat("a", 39) + "\"}",
       R"(json: "origin": address must be 0x and 40 hex digits: hex string of odd length)"},
      {R"({"origin":""})",
       R"(json: "origin": address must be 0x and 40 hex digits: empty hex string)"},
      {R"({"evm signed data":5})", R"(json: "evm signed data": must be a string)"},
      {R"({"call ret":{}})", R"(json: "call ret": must be a string)"},
      {R"({"call status":"true"})", R"(json: "call status": must be true or false)"},
      {R"({"call status":1})", R"(json: "call status": must be true or false)"},
      {R"({"qel sign hash":"abc"})", R"(json: "qel sign hash": invalid base64 at character 3)"},
      {R"({"create code":[1]})", R"(json: "create code": must be a string)"},
      {R"({"evm logs":{}})", R"(json: "evm logs": must be an array)"},
      {R"({"evm logs":[5]})", R"(json: "evm logs": an entry must be an object or null)"},
      {R"({"evm logs":[)" + noTopics + "]}", R"(json: log without "topics")"},
      {R"({"evm logs":[{}]})", R"(json: log without "address")"},
      {R"({"evm logs":[)" + logJson(R"(,"topics":null)") + "]}", R"(json: log without "topics")"},
      {R"({"evm logs":[)" + logJson(R"(,"data":null)") + "]}", R"(json: log without "data")"},
      {R"({"evm logs":[{"address":")" + kAddressA + R"(","topics":[],"data":"0x"}]})",
       R"(json: log without "transactionHash")"},
      {R"({"evm logs":[)" + logJson(R"(,"topics":[null])") + "]}",
       R"(json: "topics": must be a string)"},
      {R"({"evm logs":[)" + logJson(R"(,"topics":["0x11"])") + "]}",
       R"(json: "topics": hex string of 1 bytes, want 32)"},
      {R"({"evm logs":[)" + logJson(R"(,"data":"0102")") + "]}",
       R"(json: "data": hex string without 0x prefix)"},
      {R"({"evm logs":[)" + logJson(R"(,"address":"0x12")") + "]}",
       R"(json: "address": address must be 0x and 40 hex digits: hex string of 1 bytes, want 20)"},
      {R"({"evm logs":[)" + logJson(R"(,"blockNumber":"0x01")") + "]}",
       R"(json: "blockNumber": hex number with leading zero digits)"},
      {R"({"evm logs":[)" + logJson(R"(,"logIndex":7)") + "]}",
       R"(json: "logIndex": must be a string)"},
      {R"({"evm logs":[)" + logJson(R"(,"blockHash":"0x")") + "]}",
       R"(json: "blockHash": hex string of 0 bytes, want 32)"},
      {R"({"evm logs":[)" + logJson(R"(,"removed":"no")") + "]}",
       R"(json: "removed": must be true or false)"},
      // A number out of range stays an error where a field reads it, and
      // so does a lone surrogate.
      {R"({"call status":1e309})", R"(json: "call status": must be true or false)"},
      {R"({"evm logs":[)" + logJson(R"(,"logIndex":18446744073709551616)") + "]}",
       R"(json: "logIndex": must be a string)"},
      {R"({"call ret":"\ud800"})", "json: ..."},
      {R"({"evm logs":[)" + logJson(R"(,"data":"\udc00")") + "]}", "json: ..."},
      // An ignored value is still JSON, and still within the nesting limit.
      {R"({"zzz":)" + nested(1024) + "}", "json: ..."},
      {R"({"zzz":)" + nested(100000) + "}", "json: ..."},
      {R"({"evm logs":[)" + logJson(R"(,"zzz":)" + nested(1022)) + "]}", "json: ..."},
      {R"({"zzz":[1,]})", "json: ..."},
      {R"({"zzz":[1 2]})", "json: ..."},
      {R"({"zzz":[}})", "json: ..."},
      {R"({"zzz":{"a" 1}})", "json: ..."},
      {R"({"zzz":{"a":1,}})", "json: ..."},
      {R"({"zzz":{1:1}})", "json: ..."},
      {R"({"zzz":01})", "json: ..."},
      {R"({"zzz":1.})", "json: ..."},
      {R"({"zzz":.5})", "json: ..."},
      {R"({"zzz":1e})", "json: ..."},
      {R"({"zzz":+1})", "json: ..."},
      {R"({"zzz":-})", "json: ..."},
      {R"({"zzz":0x10})", "json: ..."},
      {R"({"zzz":tru})", "json: ..."},
      {R"({"zzz":nulll})", "json: ..."},
      {R"({"zzz":"\x"})", "json: ..."},
      {R"({"zzz":"\u12"})", "json: ..."},
      {R"({"zzz":{"\q":1}})", "json: ..."},
      {"{\"zzz\":\"a\x01\"}", "json: ..."},
      {R"({"zzz":1} ])", "json: ..."},
      {R"({"zzz":1}})", "json: ..."},
  };
  for (const Case& c : cases) {
    auto contract = decode(c.json);
    ASSERT_FALSE(contract.ok()) << c.json;
    const std::string& text = contract.error().text();
    // The dots are cut off and the rest must be a true prefix, so a bare "json: " with no reason
    // after it fails the row.
    if (c.error.ends_with("...")) {
      const std::string prefix = c.error.substr(0, c.error.size() - 3);
      EXPECT_TRUE(text.starts_with(prefix) && text.size() > prefix.size())
          << c.json << ": " << text;
    } else {
      EXPECT_EQ(text, c.error) << c.json;
    }
  }
}

// An empty transaction input arrives as a view with no pointer at all.
TEST(DecodeEvmData, AViewWithoutBytesIsRefusedLikeAnEmptyText) {
  // ByteView{} has no data pointer, unlike the view of "", and both have to give the same error.
  // Comparing with decode("") avoids fixing the wording here.
  auto contract = DecodeEvmData(ByteView{});
  ASSERT_FALSE(contract.ok());
  EXPECT_EQ(contract.error().text(), decode("").error().text());
}

TEST(DecodeEvmData, WritesNoLogLine) {
  // Unlike DecodeEthData, which logs its failures, this reader reports through the returned error
  // alone. A syntax error and a refused log are both tried.
  testing::LogCapture log;
  EXPECT_FALSE(decode("{").ok());
  EXPECT_FALSE(decode(R"({"evm logs":[{}]})").ok());
  EXPECT_TRUE(log.lines().empty());
}

// ---- the writer ----

EvmContract sampleContract() {
  EvmContract c;
  c.EthData = std::string("0x") + testing::kEip155Raw;
  c.MsgHash = {0x00, 0x01, 0x02};
  c.Operation = "call";
  c.CreateCode = {};
  // Origin and ContractAddr differ, as do the two hashes of the log, so a mixed-up pair of fields
  // shows in the round trip.
  c.Origin.fill(0xab);
  c.ContractAddr.fill(0xcd);
  c.CallInput = {0xa9, 0x05, 0x9c, 0xbb};
  // Quotes, backslashes and control characters need JSON escapes, and the letters beyond ASCII
  // must come back unchanged. The space after \x07 ends the hex escape.
  c.Ret = "quote \" backslash \\ tab \t newline \n bell \x07 ünïcode";
  c.Status = true;
  EvmLog log;
  log.Address.fill(0xcd);
  // Hash32{0xff} sets the first byte and leaves the other 31 zero, so a reversed byte order would
  // show.
  log.Topics = {Hash32{}, Hash32{0xff}};
  log.Data = {0x01};
  log.BlockNumber = 436;
  log.TxHash.fill(0x11);
  log.TxIndex = 3;
  log.BlockHash.fill(0x22);
  log.Index = 0;
  log.Removed = false;
  // The empty entry between two equal logs checks that the writer keeps positions.
  c.Logs = {log, std::nullopt, log};
  return c;
}

TEST(EncodeEvmData, ReadsBackWhatItWrote) {
  const EvmContract original = sampleContract();
  const std::string json = encodeEvmData(original);
  auto decoded = decode(json);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text() << "\n" << json;
  EXPECT_EQ(*decoded, original);
  // The default contract must survive too: its addresses are written as 20 zero bytes, since the
  // reader refuses both null and an empty string there.
  EXPECT_EQ(decode(encodeEvmData(EvmContract{})).value(), EvmContract{});
}

TEST(EncodeEvmData, ExactBytes) {
  // Fields not set here show how defaults are written: ContractAddr as 0x and 40 zeros, Data as
  // "0x" and TxIndex as "0x0".
  EvmContract c;
  c.EthData = "0x01";
  c.MsgHash = {0xff};
  c.Origin.fill(0x01);
  c.Ret = "a\"b\x01";
  EvmLog log;
  log.Address.fill(0x02);
  log.Topics = {Hash32{}};
  log.BlockNumber = 26;
  log.Removed = true;
  c.Logs = {log, std::nullopt};
  const std::string zero32 = "0x" + repeat("00", 32);
  EXPECT_EQ(encodeEvmData(c),
            R"({"evm signed data":"0x01","qel sign hash":"/w==","contract operation":"",)"
            R"("create code":"","origin":"0x)" +
                repeat("01", 20) + R"(","contract address":"0x)" + repeat("00", 20) +
                R"(","call input code":"","call ret":"a\"b\u0001","call status":false,)"
                R"("evm logs":[{"address":"0x)" +
                repeat("02", 20) + R"(","topics":[")" + zero32 +
                R"("],"data":"0x","blockNumber":"0x1a","transactionHash":")" + zero32 +
                R"(","transactionIndex":"0x0","blockHash":")" + zero32 +
                R"(","logIndex":"0x0","removed":true},null]})");
}

TEST(EncodeEvmData, ReplacesBytesThatAreNotUtf8) {
  EvmContract c;
  // The count 11 is the full length: two letters, ff, c3, the bracket, three bytes of the euro
  // sign and three that would encode U+D800.
  c.Ret = std::string("ok\xff\xc3(\xe2\x82\xac\xed\xa0\x80", 11);
  // Replacement has to happen while writing, because the reader refuses text that is not UTF-8.
  // For such input the round trip therefore does not restore the original bytes.
  const std::string json = encodeEvmData(c);
  auto decoded = decode(json);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  // ff, c3 (no continuation), the euro sign kept, each byte of a surrogate replaced.
  EXPECT_EQ(decoded->Ret, "ok\uFFFD\uFFFD(\u20AC\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace qel::eth
