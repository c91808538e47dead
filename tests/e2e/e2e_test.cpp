// The whole road: HTTP requests to qel-wallet-api, which talks to
// qel-devnode over gRPC. Both programs run as the quick start runs them.
#include <gtest/gtest.h>

#include <string>

#include "chain/network.hpp"
#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "child_process.hpp"
#include "devnode/dev_key.hpp"
#include "node/channel.hpp"
#include "node/conversions.hpp"
#include "node/qel_client.hpp"
#include "stack.hpp"
#include "support/blocking_rpcs.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

namespace blocking = qel::test::blocking;

// Gives each test a stack of its own, so heights, nonces and balances start from known values and
// the tests can state exact numbers. The helpers bind the free functions of the same names to
// stack_.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library and the network are set in the test process as well, since one test parses
    // addresses and signs a transaction here, without the service.
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
    stack_ =
        std::make_unique<Stack>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(stack_->start()) << stack_->problem;
    // Tests reach up to index 2 within a scheme and token() takes the front of its list, so other
    // counts must end the test here.
    ASSERT_EQ(stack_->accounts().size(), 6u);
    ASSERT_EQ(stack_->tokens().size(), 1u);
  }

  const DevAccount& secp(std::size_t i) const { return stack_->account("secp256k1", i); }
  const DevAccount& ed(std::size_t i) const { return stack_->account("ed25519", i); }
  const DevToken& token() const { return stack_->tokens().front(); }

  ApiReply get(const std::string& route,
               const std::vector<std::pair<std::string, std::string>>& params = {}) {
    return stack_->get(route, params);
  }
  // The e2e:: prefix is needed here and in the wrappers below: an unqualified call would find the
  // member, which hides the free function of the same name.
  std::string balance(const std::string& address) { return e2e::balance(*stack_, address); }
  std::string tokenBalance(const std::string& address) {
    return e2e::tokenBalance(*stack_, address);
  }
  // Whole units instead of the decimal Qel text, for checks that rounding would blur. 1 Qel is
  // 100000000000 units.
  std::uint64_t nodeBalance(const std::string& address) {
    return e2e::nodeBalance(*stack_, address);
  }
  std::int64_t nonce(const std::string& address) { return e2e::nonce(*stack_, address); }
  std::int64_t height() { return e2e::height(*stack_); }
  // Passing pri lets a test sign with a key that does not belong to the sender.
  ApiReply sendQel(const DevAccount& from, const std::string& to, const std::string& amount,
                   std::int64_t nonce, const std::string& pri = {}) {
    return e2e::sendQel(*stack_, from, to, amount, nonce, pri);
  }
  ApiReply sendToken(const DevAccount& from, const std::string& to, const std::string& amount,
                     std::int64_t nonce) {
    return e2e::sendToken(*stack_, from, to, amount, nonce);
  }

  std::unique_ptr<Stack> stack_;
};

// A missing key and a value that is not a string both give "<absent>", so a comparison fails with
// readable text instead of stopping the test. The result is a copy, independent of the parser's
// buffer.
std::string field(simdjson::dom::element object, const char* key) {
  std::string_view text;
  if (object[key].get(text) != simdjson::SUCCESS) return "<absent>";
  return std::string(text);
}

// -1 stands for a missing or non-integer value; no block number can be mistaken for it.
std::int64_t number(simdjson::dom::element object, const char* key) {
  std::int64_t value = -1;
  if (object[key].get(value) != simdjson::SUCCESS) return -1;
  return value;
}

TEST_F(EndToEnd, QueriesAnswerFromTheNode) {
  const auto reply = get("GetMaxBlock");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"errCode":0,"msg":"操作成功","data":0})");
  for (const auto& account : stack_->accounts()) {
    EXPECT_EQ(balance(account.address), "1000000") << account.address;
    EXPECT_EQ(nonce(account.address), 0) << account.address;
  }
  EXPECT_EQ(balance(secp(0).ethAddress), "1000000");  // the "0x" form
  // The first secp256k1 account starts with tokens, the second with none.
  EXPECT_EQ(tokenBalance(secp(0).ethAddress), "1000000");
  EXPECT_EQ(tokenBalance(secp(1).ethAddress), "0");
  // The holder goes into the call data as given: a native text is no ABI
  // word, the node refuses the call, and the service answers 0.
  EXPECT_EQ(tokenBalance(secp(0).address), "0");
  // Text that is no address gets the same answer as an unused account: success and nonce 0.
  EXPECT_EQ(get("GetNonce", {{"address", "not an address"}}).body,
            R"({"errCode":0,"msg":"操作成功","data":0})");
}

struct Transfer {
  const char* name;
  std::size_t fromEd, toEd;  // which scheme: 0 secp256k1, 1 ed25519
};

TEST_F(EndToEnd, NativeTransferOfEachSchemeIsRecordedAndMovesBalances) {
  // The rows share no account: the first uses secp(1) and ed(2), the second ed(1) and secp(2).
  // That is why both senders can start at nonce 0 and both recipients end at 1000001.5. A new row
  // that reuses one of them would need other numbers.
  const Transfer transfers[] = {{"secp256k1 to ed25519", 0, 1}, {"ed25519 to secp256k1", 1, 0}};
  std::int64_t expectedHeight = 0;
  for (const auto& t : transfers) {
    SCOPED_TRACE(t.name);
    const DevAccount& from = t.fromEd ? ed(1) : secp(1);
    const DevAccount& to = t.toEd ? ed(2) : secp(2);
    const auto sent = sendQel(from, to.address, "1.5", 0);
    ASSERT_EQ(sent.errCode(), 0) << sent.body;
    const std::string hash = sent.text();
    ASSERT_EQ(hash.size(), 64u);
    // Each transfer is mined into its own block at once, so the height goes to 1 and then to 2.
    ++expectedHeight;
    EXPECT_EQ(height(), expectedHeight);
    EXPECT_EQ(balance(to.address), "1000001.5");
    // The balance text has at most 10 significant digits; the node's count
    // is exact: the amount and the fee of 21000 * 21000 units are gone.
    EXPECT_EQ(balance(from.address), "999998.4956");
    // 1.5 Qel is 150000000000 units and the fee 441000000, which leaves 99999849559000000. That is
    // 999998.49559 Qel, rounded to 999998.4956 in the text above.
    EXPECT_EQ(nodeBalance(from.address), 100000000000000000u - 150000000000u - 441000000u);
    EXPECT_EQ(nonce(from.address), 1);

    const auto byHash = get("GetTxByHash", {{"hash", hash}});
    ASSERT_EQ(byHash.errCode(), 0) << byHash.body;
    // The whole record is compared as text, so the order of the fields and their types count too:
    // BlockNum is a number, while Value and TxType are strings.
    const std::string record = R"({"BlockNum":)" + std::to_string(expectedHeight) +
                               R"(,"FromAddr":")" + from.address + R"(","ToAddr":")" + to.address +
                               R"(","Value":"1.5","Hash":")" + hash + R"(","TxType":"0","Log":[]})";
    EXPECT_EQ(byHash.json(), record);

    const auto byBlock = get("GetTxByBlock", {{"blockNum", std::to_string(expectedHeight)}});
    ASSERT_EQ(byBlock.errCode(), 0) << byBlock.body;
    // The block holds this one transfer, so its list is the same record in brackets.
    EXPECT_EQ(byBlock.json(), "[" + record + "]");
  }
}

TEST_F(EndToEnd, TokenTransferMovesTokenBalancesAndShowsItsEvent) {
  const DevAccount& holder = secp(0);
  const DevAccount& recipient = secp(1);
  const auto sent = sendToken(holder, recipient.ethAddress, "2.5", 0);
  ASSERT_EQ(sent.errCode(), 0) << sent.body;
  const std::string hash = sent.text();
  EXPECT_EQ(tokenBalance(recipient.ethAddress), "2.5");
  EXPECT_EQ(tokenBalance(holder.ethAddress), "999997.5");
  EXPECT_EQ(nonce(holder.address), 1);
  EXPECT_EQ(balance(holder.address), "999999.9956");  // the fee
  // The token amount takes no Qel from the holder. What is left is 99999999559000000 units, or
  // 999999.99559 Qel, shown above as 999999.9956.
  EXPECT_EQ(nodeBalance(holder.address), 100000000000000000u - 441000000u);

  // Cuts the four-character prefix from both addresses; the event text below puts "Qel0" in front
  // of what remains.
  std::string holderHex = holder.address.substr(4), recipientHex = recipient.address.substr(4);
  // Amount is in the token's smallest unit, 10^18 to a token, so 2.5 becomes 2500000000000000000.
  // The contract appears here exactly as the node gave it.
  const std::string event = R"({"ContractAddr":")" + token().contract + R"(","FromAddr":"Qel0)" +
                            holderHex + R"(","ToAddr":"Qel0)" + recipientHex +
                            R"(","Amount":"2500000000000000000"})";
  const auto byHash = get("GetTxByHash", {{"hash", hash}});
  ASSERT_EQ(byHash.errCode(), 0) << byHash.body;
  EXPECT_EQ(field(byHash.data(), "FromAddr"), holder.address);
  // The record names the contract as recipient, not the account that receives the tokens. Its
  // address is rewritten for that: the first two characters go, the rest is put in lower case and
  // "Qel0" comes first.
  EXPECT_EQ(
      field(byHash.data(), "ToAddr"), "Qel0" + [&] {
        std::string digits = token().contract.substr(2);
        for (auto& c : digits) c = static_cast<char>(std::tolower(c));
        return digits;
      }());
  EXPECT_EQ(field(byHash.data(), "Value"), "0");
  EXPECT_EQ(field(byHash.data(), "TxType"), "1");
  // Minified so that white space in the reply cannot affect the comparison.
  EXPECT_EQ(simdjson::minify(byHash.data()["Log"].value_unsafe()), "[" + event + "]");

  const auto byBlock = get("GetTxByBlock", {{"blockNum", "1"}});
  ASSERT_EQ(byBlock.errCode(), 0) << byBlock.body;
  simdjson::dom::array list;
  ASSERT_EQ(byBlock.data().get(list), simdjson::SUCCESS);
  // Must stop the test on a mismatch, because the lines below read element 0 without checking for
  // an error.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(field(list.at(0).value_unsafe(), "Hash"), hash);
  EXPECT_EQ(field(list.at(0).value_unsafe(), "Value"), "0");  // the Ethereum value
  EXPECT_EQ(number(list.at(0).value_unsafe(), "BlockNum"), 1);
  EXPECT_EQ(simdjson::minify(list.at(0)["Log"].value_unsafe()), "[" + event + "]");
}

TEST_F(EndToEnd, RefusesWrongNoncesForeignKeysAndOverspending) {
  const DevAccount& a = secp(0);
  const DevAccount& edA = ed(0);
  // Checks what all refusals have in common and returns the text that tells them apart. A refusal
  // still comes with HTTP status 200; errCode carries the failure. The checks are EXPECT because
  // ASSERT does not compile in a function that returns a value.
  const auto failure = [](const ApiReply& reply) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.errCode(), 1001) << reply.body;
    EXPECT_EQ(reply.msg(), "操作失败");
    return reply.text();
  };
  EXPECT_EQ(failure(sendQel(a, ed(1).address, "1", 5)),
            "rpc error: code = FailedPrecondition desc = nonce too high: expected 0, got 5");
  // The one transfer that is accepted. It moves the sender to nonce 1 and the chain to height 1,
  // and the checks after it build on both.
  ASSERT_EQ(sendQel(a, ed(1).address, "1", 0).errCode(), 0);
  EXPECT_EQ(failure(sendQel(a, ed(1).address, "1", 0)),
            "rpc error: code = FailedPrecondition desc = nonce too low: expected 1, got 0");
  // The fee counts towards the need: 2000000 Qel is 200000000000000000 units, plus 441000000.
  EXPECT_EQ(failure(sendQel(edA, a.address, "2000000", 0)),
            "rpc error: code = FailedPrecondition desc = insufficient balance: need "
            "200000000441000000 units, have 100000000000000000");
  // The service checks its own signature first: a foreign key never reaches the node.
  EXPECT_EQ(failure(sendQel(a, ed(1).address, "1", 1, secp(1).pri)),
            "signature verification failed");
  // The nonce is the right one and the balance suffices, so the key is the only thing wrong. The
  // ed25519 check has its own wording.
  EXPECT_EQ(failure(sendQel(edA, a.address, "1", 0, ed(1).pri)),
            "ed25519 signature failed to verify");
  EXPECT_EQ(failure(sendToken(a, secp(1).ethAddress, "2000000", 1)),
            "rpc error: code = FailedPrecondition desc = insufficient token balance: need "
            "2000000000000000000000000, have 1000000000000000000000000");
  // This account holds no tokens either, yet the answer is about the nonce: the node checks that
  // before the token balance.
  EXPECT_EQ(failure(sendToken(secp(1), a.ethAddress, "1", 3)),
            "rpc error: code = FailedPrecondition desc = nonce too high: expected 0, got 3");
  // A well-formed hash that belongs to no transaction, and below it a block past the end of the
  // chain: both fail without an explaining text.
  EXPECT_EQ(failure(get("GetTxByHash", {{"hash", std::string(64, 'e')}})), "");
  EXPECT_EQ(failure(get("GetTxByBlock", {{"blockNum", "99"}})), "");

  // A foreign key sent to the node directly is refused there too.
  const auto key = devnode::keyFromText(secp(1).pri).value();
  // Names account a as the sender but is signed with the key of secp(1). Nonce 1 is the one the
  // node expects next, so the refusal cannot be about the nonce. All fields are set before
  // SignHash() is taken.
  chain::Transaction tx;
  tx.From = chain::NewAddrFromString(a.address).value();
  tx.To = chain::NewAddrFromString(edA.address).value();
  tx.Amount = 1;
  tx.Nonce = 1;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
  const auto signature = chain::Sign(0, key.privateKey.view(), tx.SignHash()).value();
  node::QelClient client(node::makeChannel(stack_->nodeEndpoint()));
  // Goes over a channel to the node itself, so the service's own signature check is not in the
  // way.
  auto refused = blocking::SendTransaction(
      client, node::transactionRequest(a.address, edA.address, tx, signature.Serialize()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(),
            "rpc error: code = InvalidArgument desc = invalid signature: signature verification "
            "failed");

  // None of the refusals moved anything.
  EXPECT_EQ(nonce(a.address), 1);
  EXPECT_EQ(nonce(edA.address), 0);
  EXPECT_EQ(nonce(secp(1).address), 0);
  EXPECT_EQ(balance(edA.address), "1000000");
  EXPECT_EQ(tokenBalance(a.ethAddress), "1000000");
  EXPECT_EQ(height(), 1);
}

TEST_F(EndToEnd, ARestartWithTheStateFileKeepsTheChain) {
  const auto native = sendQel(ed(0), secp(2).address, "3", 0);
  ASSERT_EQ(native.errCode(), 0) << native.body;
  const auto tokenSent = sendToken(secp(0), secp(2).ethAddress, "4", 0);
  ASSERT_EQ(tokenSent.errCode(), 0) << tokenSent.body;
  // The Qel transfer is in block 1 and the token transfer in block 2. Both answers are kept as
  // text to be compared after the restart.
  const std::string nativeRecord = get("GetTxByHash", {{"hash", native.text()}}).json();
  const std::string blocks = get("GetTxByBlock", {{"blockNum", "2"}}).json();

  // Stops the whole stack and starts the same object again, so the node finds its state file in
  // the same directory.
  stack_->stop();
  ASSERT_TRUE(std::filesystem::exists(stack_->directory() / "chain.state"));
  ASSERT_TRUE(stack_->start()) << stack_->problem;

  EXPECT_EQ(height(), 2);
  EXPECT_EQ(get("GetTxByHash", {{"hash", native.text()}}).json(), nativeRecord);
  EXPECT_EQ(get("GetTxByBlock", {{"blockNum", "2"}}).json(), blocks);
  EXPECT_EQ(balance(secp(2).address), "1000003");
  EXPECT_EQ(tokenBalance(secp(2).ethAddress), "4");
  EXPECT_EQ(nonce(ed(0).address), 1);
  // The chain goes on where it was.
  EXPECT_EQ(sendQel(ed(0), secp(2).address, "1", 1).errCode(), 0);
  // Height 3 with nonce 1 accepted shows that the restored state can be built on, not just read.
  EXPECT_EQ(height(), 3);
}

// Uses no fixture, so it does the set-up itself. The key and address that the node printed must
// agree with what the key tool derives, for accounts of both schemes.
TEST(Tools, KeygenReadsTheKeysTheNodePrints) {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  Stack stack("keygen");
  ASSERT_TRUE(stack.start()) << stack.problem;
  for (const auto& account : stack.accounts()) {
    ChildProcess keygen({QEL_KEYGEN_BIN, "address", "--key", account.pri}, stack.directory());
    // The whole line is compared, so the spaces after the colon are part of the expected output.
    EXPECT_EQ(keygen.waitForLine("address:"), "address:     " + account.address);
    EXPECT_EQ(keygen.wait(), 0);
  }
  ChildProcess convert({QEL_KEYGEN_BIN, "convert", stack.accounts().front().ethAddress},
                       stack.directory());
  // The "0x" form of an address must convert back to the native text the node printed for the same
  // account.
  EXPECT_EQ(convert.waitForLine("Qel0"), stack.accounts().front().address);
  EXPECT_EQ(convert.wait(), 0);
  for (const char* program : {QEL_KEYGEN_BIN, QEL_DEVNODE_BIN}) {
    ChildProcess version({program, "--version"}, stack.directory());
    EXPECT_FALSE(version.waitForLine("0.").empty()) << program;
    EXPECT_EQ(version.wait(), 0);
  }
}

}  // namespace
}  // namespace qel::e2e
