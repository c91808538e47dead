// The Ethereum face over an in-process chain: the JSON-RPC envelope (ids,
// batches, notifications, the error codes), the methods' answers against
// the state the Greeter rpcs see, and blocks mined on demand.
#include "devnode/eth_rpc.hpp"

#include <gtest/gtest.h>

#include "devnode/eth_rpc_objects.hpp"
#include "devnode_fixture.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

// The params are pasted in as ready JSON text and the method without escaping, so the caller must
// pass text that is valid in those places.
std::string request(std::string_view method, std::string_view params, int id = 1) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + std::string(method) +
         R"(","params":)" + std::string(params) + "}";
}

// Each test talks to the rpc object directly, without HTTP, and to the same ledger through the
// chain helper, so that what one side writes can be read on the other. With the default options
// each accepted transaction is sealed in a block at once.
class EthRpcTest : public ::testing::Test {
 protected:
  explicit EthRpcTest(LedgerOptions options = {}) : chain_(std::move(options)) {}

  // The result (or the error object) of one call, as JSON text.
  std::string ask(std::string_view method, std::string_view params = "[]") {
    const auto reply = readJson(rpc_.handle(request(method, params)));
    EXPECT_TRUE(reply.ok()) << method;
    if (!reply) return {};
    // The error object stands in for the result, so one comparison can check either outcome. A
    // result of null comes back as the text "null".
    if (const JsonValue* error = reply->find("error")) return toJson(*error);
    return toJson(*reply->find("result"));
  }
  // Reads the text from ask() back into a value, for tests that look at single fields instead of
  // comparing the whole reply.
  JsonValue askValue(std::string_view method, std::string_view params = "[]") {
    return readJson(ask(method, params)).value();
  }
  // Adds the quotes but escapes nothing, which is enough for the hex texts it is used on.
  std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
  EvmAddress evm(std::size_t key) { return chain_.key(key).address.NewCommonAddr().value(); }
  std::string holder() { return hexText(evm(0)); }
  std::string tokenText() { return hexText(chain_.token()); }
  // A token transfer from key 0 sent through the Ethereum face.
  std::string sendTokens(std::size_t to, unsigned whole, std::uint64_t nonce) {
    // The number is in whole tokens and is turned into base units of 10^-18 here: 3 becomes 3 *
    // 10^18. The result is the quoted hash, or the error object when the transaction is refused.
    const std::string raw =
        tokenTransaction(chain_.key(0), chain_.token(), evm(to), tokens(whole), nonce);
    return ask("eth_sendRawTransaction", "[" + quoted(raw) + "]");
  }

  // The rpc object is built on this chain's ledger, so the chain must be declared first.
  Chain chain_;
  EthRpc rpc_{*chain_.ledger, "1.2.3"};
};

TEST_F(EthRpcTest, TheEnvelopeEchoesIdsAndGivesTheStandardCodes) {
  struct Case {
    std::string body, reply;
  };
  // The id comes back as it was sent, a fraction or null included. An id of null still asks for an
  // answer, while a missing id makes a notification. An id of a wrong type cannot be echoed and is
  // answered with null.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":7,"method":"eth_chainId"})",
       R"({"jsonrpc":"2.0","id":7,"result":"0x9ff"})"},
      {R"({"jsonrpc":"2.0","id":"abc","method":"net_version","params":[]})",
       R"({"jsonrpc":"2.0","id":"abc","result":"2559"})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"web3_clientVersion"})",
       R"({"jsonrpc":"2.0","id":null,"result":"qel-devnode/1.2.3"})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"eth_blockNumber"})",
       R"({"jsonrpc":"2.0","id":1.5,"result":"0x0"})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_mine"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"method not found: eth_mine"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":[1]})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: want at most 0 params, got 1"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":["0x12"]})",
       R"j({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: param 0: want an address (\"0x\" and 40 hex digits)"}})j"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":[]})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: missing param 0"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":{"address":"0x00"}})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: want params as an array"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_getBlockByNumber","params":["0x01",false]})",
       R"j({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: param 0: want a block number or tag (latest, pending, earliest, safe, finalized)"}})j"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_sendRawTransaction","params":["0xzz"]})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"invalid transaction: invalid hex string"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_sendRawTransaction","params":[12]})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: param 0: want a string"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":7})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"invalid request: method must be a string"}})"},
      {R"({"jsonrpc":"1.0","id":1,"method":"eth_chainId"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"invalid request: jsonrpc must be \"2.0\""}})"},
      {R"({"jsonrpc":"2.0","id":{},"method":"eth_chainId"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: id must be a string, a number or null"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":"x"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"invalid request: params must be an array or an object"}})"},
      {R"("eth_chainId")",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: not an object"}})"},
      {R"([])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: empty batch"}})"},
      // A notification is made but not answered.
      {R"({"jsonrpc":"2.0","method":"eth_chainId"})", ""},
      {R"([{"jsonrpc":"2.0","method":"eth_chainId"}])", ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"eth_chainId"},{"jsonrpc":"2.0","method":"x"},5,)"
       R"({"jsonrpc":"2.0","id":"b","method":"nope"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":"0x9ff"},)"
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: not an object"}},)"
       R"({"jsonrpc":"2.0","id":"b","error":{"code":-32601,"message":"method not found: nope"}}])"},
  };
  // The whole reply text is compared, so the order of the fields and the spacing count too.
  for (const auto& c : cases) EXPECT_EQ(rpc_.handle(c.body), c.reply) << c.body;
}

TEST_F(EthRpcTest, MalformedBodiesAreParseErrors) {
  // The last body is well-formed JSON, 100 arrays inside each other, so it is refused for its
  // depth and not for its syntax.
  for (const std::string& body :
       std::vector<std::string>{"", "{", "{\"jsonrpc\":\"2.0\",}", "[1,", "\xff\xfe",
                                std::string(100, '[') + std::string(100, ']')}) {
    const auto reply = readJson(rpc_.handle(body));
    ASSERT_TRUE(reply.ok()) << body;
    // No id could be read from such a body, so the reply carries null in its place.
    EXPECT_EQ(toJson(*reply->find("id")), "null");
    EXPECT_EQ(toJson(*reply->find("error")->find("code")), "-32700") << body;
  }
}

TEST_F(EthRpcTest, ABatchHoldsAtMostAHundredRequests) {
  std::string body = "[";
  // The ids run from 0 to 99, so the last reply must have id 99. The closing bracket is left off
  // the text, which lets the same body be extended below.
  for (std::size_t i = 0; i < kMaxBatch; ++i)
    body += (i ? "," : "") + request("eth_chainId", "[]", static_cast<int>(i));
  const auto replies = readJson(rpc_.handle(body + "]"));
  ASSERT_TRUE(replies.ok());
  ASSERT_NE(replies->array(), nullptr);
  ASSERT_EQ(replies->array()->size(), kMaxBatch);
  EXPECT_EQ(toJson(*replies->array()->back().find("id")), "99");
  // Adds request 101. The batch is then refused as a whole, with a single error object and no
  // array of replies.
  body += "," + request("eth_chainId", "[]", 100) + "]";
  EXPECT_EQ(
      rpc_.handle(body),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: a batch holds at most 100 requests"}})");
}

TEST_F(EthRpcTest, AccountsReadTheLedgerTheGreeterRpcsRead) {
  const std::string address = quoted(holder());
  // One ledger unit is 10^7 wei, so the balance in units is multiplied by 10,000,000 to get what
  // Ethereum clients expect.
  EXPECT_EQ(ask("eth_getBalance", "[" + address + ",\"latest\"]"),
            quoted(quantityText(eth::BigInt(kBalance) * 10'000'000)));  // 1 Qel = 10^18 wei
  // An address without funds reads as zero and is not an error.
  EXPECT_EQ(ask("eth_getBalance", "[\"0x" + std::string(40, '0') + "\"]"), "\"0x0\"");
  EXPECT_EQ(ask("eth_getTransactionCount", "[" + address + ",\"pending\"]"), "\"0x0\"");
  EXPECT_EQ(ask("eth_gasPrice"), "\"0x5208\"");
  // The token's address answers with some code and a plain account with none ("0x"). Ethereum
  // clients use this difference to tell a contract from an account.
  EXPECT_EQ(ask("eth_getCode", "[" + quoted(tokenText()) + ",\"latest\"]"), "\"0xfe\"");
  EXPECT_EQ(ask("eth_getCode", "[" + address + "]"), "\"0x\"");
  // The chain is at height 0, so a balance at block 5 is an error, whereas a lookup of a block
  // above the height, tested further down, gives null.
  EXPECT_EQ(ask("eth_getBalance", "[" + address + ",\"0x5\"]"),
            R"({"code":-32000,"message":"block 5 not found: the chain height is 0"})");

  // The call data is the selector of balanceOf(address) and then the address as a 32-byte word: 24
  // zero digits and the 40 digits of the address make 64.
  const std::string call = R"({"to":")" + tokenText() + R"(","data":"0x70a08231)" +
                           std::string(24, '0') + crypto::toHex(evm(0)) + "\"}";
  EXPECT_EQ(ask("eth_call", "[" + call + ",\"latest\"]"), quoted("0x" + word(tokens(1000))));
  // The call data is accepted under "input" as well as "data", since clients use both names. The
  // selector is that of decimals(), hence 18.
  EXPECT_EQ(ask("eth_call", R"([{"to":")" + tokenText() + R"(","input":"0x313ce567"}])"),
            quoted("0x" + word(18)));
  EXPECT_EQ(ask("eth_call", R"([{"to":")" + tokenText() + R"(","data":"0x12345678"}])"),
            R"({"code":-32000,"message":"unknown function selector 0x12345678"})");
  // A missing "to" is a fault in the params and gets -32602, while a call that the contract
  // refuses gets -32000.
  EXPECT_EQ(ask("eth_call", R"([{"data":"0x313ce567"}])"),
            R"({"code":-32602,"message":"invalid params: param 0: \"to\" is required"})");

  // The estimate tries the transfer against the current balances: the holder of tokens gets
  // 0x5208, which is 21000, and an account without tokens gets the refusal that a real transfer
  // would meet.
  const std::string transfer = eth::encodePrefixedHex(eth::transferCallData(evm(1), 5));
  EXPECT_EQ(ask("eth_estimateGas", R"([{"from":)" + address + R"(,"to":")" + tokenText() +
                                       R"(","data":")" + transfer + "\"}]"),
            "\"0x5208\"");
  // From an account without tokens: the contract's refusal.
  EXPECT_EQ(ask("eth_estimateGas", R"([{"from":")" + hexText(evm(1)) + R"(","to":")" + tokenText() +
                                       R"(","data":")" + transfer + "\"}]"),
            R"({"code":-32000,"message":"insufficient token balance: need 5, have 0"})");
}

TEST_F(EthRpcTest, ARawTransactionIsCheckedAndAppliedAsTheGreeterRpcDoes) {
  const std::string hash = sendTokens(1, 3, 0);
  // A good answer is two quotes, "0x" and 64 digits, 68 characters together. An error object would
  // have another length, and is printed here. The substr(1, 66) calls below cut the quotes off.
  ASSERT_EQ(hash.size(), 68u) << hash;
  // Both faces see it: the gRPC lookup by the Ethereum hash, the token
  // balance through CallSmartContract.
  auto found = chain_.lookUp(hash.substr(1, 66));
  ASSERT_TRUE(found.ok()) << found.error().text();
  EXPECT_EQ(found->Type, kTxTypeEvmCall);
  // The receiver's balance is read back through the Greeter side, which shows that both sides work
  // on one state.
  EXPECT_EQ(chain_.tokenBalance(evm(1), tokenText()), word(tokens(3)));
  EXPECT_EQ(ask("eth_blockNumber"), "\"0x1\"");
  EXPECT_EQ(ask("eth_getTransactionCount", "[" + quoted(holder()) + "]"), "\"0x1\"");

  // The same transaction again, a wrong chain id, too many tokens: refused
  // with the node's texts, as SendEthSignedRawTransaction refuses them.
  const std::string again = tokenTransaction(chain_.key(0), chain_.token(), evm(1), tokens(3), 0);
  EXPECT_EQ(ask("eth_sendRawTransaction", "[" + quoted(again) + "]"),
            R"({"code":-32000,"message":"nonce too low: expected 1, got 0"})");
  const std::string otherChain =
      tokenTransaction(chain_.key(0), chain_.token(), evm(1), tokens(3), 1, 1);
  EXPECT_EQ(ask("eth_sendRawTransaction", "[" + quoted(otherChain) + "]"),
            R"({"code":-32000,"message":"wrong chain id: want 2559, got 1"})");
  // The holder began with 1000 tokens and has sent 3, so 997 * 10^18 base units are left against
  // the 5000 * 10^18 asked for. The nonce is still 1 because the refused transactions did not use
  // it.
  EXPECT_EQ(
      sendTokens(1, 5000, 1),
      R"({"code":-32000,"message":"insufficient token balance: need 5000000000000000000000, have 997000000000000000000"})");

  const JsonValue receipt = askValue("eth_getTransactionReceipt", "[" + hash + "]");
  EXPECT_EQ(*receipt.find("status")->string(), "0x1");
  EXPECT_EQ(*receipt.find("blockNumber")->string(), "0x1");
  EXPECT_EQ(*receipt.find("gasUsed")->string(), "0x5208");
  EXPECT_EQ(*receipt.find("from")->string(), eth::checksumAddress(evm(0)));
  EXPECT_EQ(*receipt.find("to")->string(), eth::checksumAddress(chain_.token()));
  const JsonValue::Array& logs = *receipt.find("logs")->array();
  ASSERT_EQ(logs.size(), 1u);
  const JsonValue& log = logs.front();
  // Transfer(address,address,uint256): its topic, from and to as words,
  // the amount as data.
  const JsonValue::Array& topics = *log.find("topics")->array();
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(*topics[0].string(),
            "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef");
  // Indexed addresses stand in the topics as 32-byte words, so 24 zero digits go before the 40 of
  // the address.
  EXPECT_EQ(*topics[1].string(), "0x" + std::string(24, '0') + crypto::toHex(evm(0)));
  EXPECT_EQ(*topics[2].string(), "0x" + std::string(24, '0') + crypto::toHex(evm(1)));
  EXPECT_EQ(*log.find("data")->string(), "0x" + word(tokens(3)));
  EXPECT_EQ(*log.find("transactionHash")->string(), hash.substr(1, 66));
  // The log repeats the hashes of its transaction and block, and clients match logs by them, so
  // they must agree with the receipt.
  EXPECT_EQ(*log.find("blockHash")->string(), *receipt.find("blockHash")->string());

  const JsonValue tx = askValue("eth_getTransactionByHash", "[" + hash + "]");
  EXPECT_EQ(*tx.find("hash")->string(), hash.substr(1, 66));
  EXPECT_EQ(*tx.find("nonce")->string(), "0x0");
  EXPECT_EQ(*tx.find("blockNumber")->string(), "0x1");
  EXPECT_EQ(*tx.find("input")->string(),
            eth::encodePrefixedHex(eth::transferCallData(evm(1), tokens(3))));
  const JsonValue block = askValue("eth_getBlockByNumber", "[\"latest\",false]");
  // With false as the second param the block lists only the hashes. With true, as in the query by
  // hash below, it lists whole transactions, which must be the same as those looked up one by one.
  EXPECT_EQ(toJson(*block.find("transactions")), "[" + hash + "]");
  EXPECT_EQ(*block.find("hash")->string(), *receipt.find("blockHash")->string());
  EXPECT_EQ(toJson(askValue("eth_getBlockByHash", "[" + toJson(*block.find("hash")) + ",true]")
                       .find("transactions")
                       ->array()
                       ->front()),
            toJson(tx));
  // An unknown hash and a block above the height both give null and no error, which clients that
  // poll for a receipt rely on.
  EXPECT_EQ(ask("eth_getTransactionReceipt", "[\"0x" + std::string(64, '1') + "\"]"), "null");
  EXPECT_EQ(ask("eth_getBlockByNumber", "[\"0x9\",false]"), "null");
}

// ethers asks for the height in the batch that sends a transaction, and
// waits for one confirmation counted from it.
TEST_F(EthRpcTest, ABatchMakesItsTransactionsBeforeItsReads) {
  const std::string raw = tokenTransaction(chain_.key(0), chain_.token(), evm(1), tokens(1), 0);
  const auto replies =
      readJson(rpc_.handle("[" + request("eth_blockNumber", "[]", 1) + "," +
                           request("eth_sendRawTransaction", "[" + quoted(raw) + "]", 2) + "]"));
  ASSERT_TRUE(replies.ok());
  ASSERT_EQ(replies->array()->size(), 2u);
  // The replies stay in the order of the requests although the send was carried out first: the
  // height, asked for first, is already 1.
  EXPECT_EQ(toJson(replies->array()->at(0)), R"({"jsonrpc":"2.0","id":1,"result":"0x1"})");
  EXPECT_EQ(toJson(*replies->array()->at(1).find("id")), "2");
  // Here the string value itself is measured, without quotes, so the hash has 66 characters.
  EXPECT_EQ(replies->array()->at(1).find("result")->string()->size(), 66u);
}

TEST_F(EthRpcTest, ANativeTransferShowsOnTheEthereumFace) {
  std::string hash;
  // The hash comes back from the Greeter side without the "0x" that the Ethereum methods want, so
  // it is added in the calls below.
  ASSERT_TRUE(chain_.send(nativeRequest(chain_.key(2), chain_.key(0), 7, 0), &hash).ok());
  const JsonValue tx = askValue("eth_getTransactionByHash", "[\"0x" + hash + "\"]");
  EXPECT_EQ(*tx.find("hash")->string(), "0x" + hash);
  // The ed25519 sender by its EVM address, the amount in wei.
  EXPECT_EQ(*tx.find("from")->string(), eth::checksumAddress(evm(2)));
  EXPECT_EQ(*tx.find("to")->string(), eth::checksumAddress(evm(0)));
  EXPECT_EQ(*tx.find("value")->string(), "0x42c1d80");  // 7 * 10^7
  const JsonValue receipt = askValue("eth_getTransactionReceipt", "[\"0x" + hash + "\"]");
  EXPECT_EQ(*receipt.find("status")->string(), "0x1");
  // A native transfer involves no contract, so its receipt has an empty list of logs.
  EXPECT_EQ(toJson(*receipt.find("logs")), "[]");
  // The receiver gets the full 7 units; the fee is borne by the sender, key 2.
  EXPECT_EQ(ask("eth_getBalance", "[" + quoted(holder()) + "]"),
            quoted(quantityText(eth::BigInt(kBalance + 7) * 10'000'000)));
}

TEST_F(EthRpcTest, LogsAreFilteredByBlocksAddressAndTopics) {
  // Makes one transfer a block: to key 1 in block 1, to key 2 in block 2 and to key 1 in block 3.
  // The counts below all follow from this.
  sendTokens(1, 1, 0);
  sendTokens(2, 2, 1);
  sendTokens(1, 3, 2);
  const std::string transferTopic =
      "\"0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef\"";
  const std::string toKey1 = "\"0x" + std::string(24, '0') + crypto::toHex(evm(1)) + "\"";
  const auto count = [&](const std::string& filter) {
    const JsonValue logs = askValue("eth_getLogs", "[" + filter + "]");
    // An error object is no array and gives -1, so a refused query cannot pass for one that found
    // nothing.
    return logs.array() ? static_cast<int>(logs.array()->size()) : -1;
  };
  EXPECT_EQ(count("{}"), 1);  // the newest block only, by default
  EXPECT_EQ(count(R"({"fromBlock":"earliest"})"), 3);
  // Both ends of the range are included, so blocks 2 and 3 give two logs.
  EXPECT_EQ(count(R"({"fromBlock":"0x2","toBlock":"0x3"})"), 2);
  EXPECT_EQ(count(R"({"fromBlock":"0x0","address":")" + tokenText() + "\"}"), 3);
  EXPECT_EQ(count(R"({"fromBlock":"0x0","address":["0x)" + std::string(40, '1') + "\"]}"), 0);
  // Topics are matched by position: the event first, then the sender, where null lets anything
  // through, then the receiver. Key 1 received in blocks 1 and 3, hence 2.
  EXPECT_EQ(count(R"({"fromBlock":"0x0","topics":[)" + transferTopic + ",null," + toKey1 + "]}"),
            2);
  // A list in one position means any of its entries, so the transfers to key 1 still match when a
  // second receiver is allowed beside it.
  EXPECT_EQ(count(R"({"fromBlock":"0x0","topics":[null,null,[)" + toKey1 + ",\"0x" +
                  std::string(64, '0') + "\"]]}"),
            2);
  const JsonValue block = askValue("eth_getBlockByNumber", "[\"0x2\",false]");
  // A block hash takes the place of a range and selects that one block.
  EXPECT_EQ(count(R"({"blockHash":)" + toJson(*block.find("hash")) + "}"), 1);
  // A range is clipped to the chain, then bounded.
  EXPECT_EQ(count(R"({"fromBlock":"0x0","toBlock":"0xffffff"})"), 3);
  // Ten times 1000 empty blocks on top of the three make the height 10003. Counted from block 0
  // that is 10004 blocks, just over the bound.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(chain_.ledger->mine(1000).ok());
  EXPECT_EQ(
      ask("eth_getLogs", R"([{"fromBlock":"0x0"}])"),
      R"({"code":-32602,"message":"invalid params: param 0: at most 10000 blocks a query, asked for 10004"})");
  // 0x2710 is 10000, so this range holds exactly 10000 blocks, the most that is allowed, and still
  // covers all three transfers.
  EXPECT_EQ(count(R"({"fromBlock":"0x1","toBlock":"0x2710"})"), 3);
}

// The same fixture on a chain that seals a block only when told to, for the time between sending
// and sealing.
class EthRpcOnDemand : public EthRpcTest {
 protected:
  // Static, because it is called to make the argument for the base class, before this object's own
  // part exists.
  static LedgerOptions onDemand() {
    LedgerOptions options;
    options.instantBlocks = false;
    return options;
  }
  EthRpcOnDemand() : EthRpcTest(onDemand()) {}
};

// With blocks mined on demand a transaction is found at once, without a
// block, and its receipt appears when its block is sealed.
TEST_F(EthRpcOnDemand, AReceiptAppearsWhenTheBlockIsSealed) {
  const std::string hash = sendTokens(1, 1, 0);
  ASSERT_EQ(hash.size(), 68u) << hash;
  // A null receipt means "not yet sealed" to a client that waits, so it must not be an error while
  // the transaction is pending.
  EXPECT_EQ(ask("eth_getTransactionReceipt", "[" + hash + "]"), "null");
  const JsonValue pending = askValue("eth_getTransactionByHash", "[" + hash + "]");
  EXPECT_TRUE(pending.find("blockNumber")->isNull());
  // The tags part here: "latest" counts only sealed transactions and gives 0, while "pending"
  // counts the waiting one as well and gives the nonce to use next.
  EXPECT_EQ(ask("eth_getTransactionCount", "[" + quoted(holder()) + ",\"latest\"]"), "\"0x0\"");
  EXPECT_EQ(ask("eth_getTransactionCount", "[" + quoted(holder()) + ",\"pending\"]"), "\"0x1\"");
  EXPECT_EQ(ask("eth_blockNumber"), "\"0x0\"");

  // Sealing the block is the only change between the two sets of checks, so it alone makes the
  // receipt appear and moves the "latest" count to 1.
  ASSERT_TRUE(chain_.ledger->mine(1).ok());
  const JsonValue receipt = askValue("eth_getTransactionReceipt", "[" + hash + "]");
  EXPECT_EQ(*receipt.find("blockNumber")->string(), "0x1");
  EXPECT_EQ(ask("eth_getTransactionCount", "[" + quoted(holder()) + ",\"latest\"]"), "\"0x1\"");
}

}  // namespace
}  // namespace qel::devnode
