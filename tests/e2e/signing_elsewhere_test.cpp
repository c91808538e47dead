// Transfers whose key never reaches the service, as an integrator runs
// them: the build route, qel-keygen sign with the key in a file, the submit
// route, then the lookup through the service finds the transfer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.hpp"
#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

// Each test gets a node, a service and a directory of its own, made in SetUp and gone with the
// fixture. The tests follow one path: a build route gives "tx", a separate program signs it with a
// key the service is never sent, and a submit route takes the result.
class SigningElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name becomes part of the directory's name, so two tests in one process do
    // not share files.
    stack_ =
        std::make_unique<Stack>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fatal failure in SetUp keeps the test body from running, so the tests may use stack_
    // without checking it.
    ASSERT_TRUE(stack_->start()) << stack_->problem;
  }

  // qel-keygen sign of a build route's "tx", the key in a file of mode 0600.
  std::string keygenSign(const std::string& tx, const std::string& pri) {
    const auto keyFile = stack_->directory() / "signer.key";
    {
      // The inner block closes the stream, so the key is written out before the child process
      // opens the file.
      std::ofstream out(keyFile);
      out << pri << "\n";
    }
    ::chmod(keyFile.c_str(), 0600);
    // The transaction is an argument, but of the key only the file's path appears on the command
    // line.
    ChildProcess child({QEL_KEYGEN_BIN, "sign", tx, "--key-file", keyFile.string()},
                       stack_->directory());
    // EXPECT, not ASSERT: gtest's fatal assertions need a function that returns void. After a
    // failed signing the test is marked failed and goes on with whatever was printed.
    EXPECT_EQ(child.wait(), 0) << child.output();
    std::filesystem::remove(keyFile);
    // The result becomes a query parameter, where a line end left on it would be sent as part of
    // the value.
    std::string line = child.output();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }

  std::string field(const ApiReply& reply, const char* key) {
    std::string_view text;
    // A missing key and a value that is not a string both give "<absent>", so a comparison fails
    // with readable text instead of reading an unset view.
    if (reply.data()[key].get(text) != simdjson::SUCCESS) return "<absent>";
    return std::string(text);
  }

  std::unique_ptr<Stack> stack_;
};

TEST_F(SigningElsewhere, NativeTransfersOfBothSchemes) {
  // The recipient stays the same secp256k1 account for both senders, so the second round pays from
  // one scheme to the other.
  const DevAccount& to = stack_->account("secp256k1", 1);
  // Both rounds can use nonce 0 because each sender is a different account making its first
  // transfer.
  for (const DevAccount& from : {stack_->account("secp256k1", 0), stack_->account("ed25519", 0)}) {
    SCOPED_TRACE(from.address);
    const ApiReply built = stack_->get(
        "BuildTransactionQel",
        {{"fromAddr", from.address}, {"toAddr", to.address}, {"amount", "2.5"}, {"nonce", "0"}});
    ASSERT_EQ(built.errCode(), 0) << built.body;
    const std::string sign = keygenSign(field(built, "tx"), from.pri);
    const ApiReply sent =
        stack_->get("SubmitTransactionQel", {{"tx", field(built, "tx")}, {"sign", sign}});
    ASSERT_EQ(sent.errCode(), 0) << sent.body;
    ASSERT_EQ(sent.text().size(), 64u) << sent.body;

    // The lookup follows at once, with no polling: the transfer must be findable as soon as the
    // submit route has answered.
    const ApiReply found = stack_->get("GetTxByHash", {{"hash", sent.text()}});
    ASSERT_EQ(found.errCode(), 0) << found.body;
    EXPECT_EQ(field(found, "FromAddr"), from.address);
    EXPECT_EQ(field(found, "ToAddr"), to.address);
    EXPECT_EQ(field(found, "Value"), "2.5");
    // The same signed transfer once more: the node has it, the hash is the answer.
    EXPECT_EQ(
        stack_->get("SubmitTransactionQel", {{"tx", field(built, "tx")}, {"sign", sign}}).body,
        sent.body);
  }
}

TEST_F(SigningElsewhere, TokenTransferSignedByQelKeygen) {
  // The token routes are given the "0x" addresses, which only secp256k1 accounts have, so there is
  // no ed25519 round here.
  const DevAccount& from = stack_->account("secp256k1", 0);
  const DevAccount& to = stack_->account("secp256k1", 2);
  const DevToken& token = stack_->tokens().front();
  const ApiReply built =
      stack_->get("BuildTransactionToken", {{"fromAddr", from.ethAddress},
                                            {"toAddr", to.ethAddress},
                                            {"amount", "3"},
                                            {"contract", token.contract},
                                            {"nonce", "0"},
                                            {"dec", std::to_string(token.decimals)}});
  ASSERT_EQ(built.errCode(), 0) << built.body;
  const std::string raw = keygenSign(field(built, "tx"), from.pri);
  // For a token transfer the signer prints the whole signed transaction, not a signature to send
  // beside "tx", so it goes to the submit route alone as "raw".
  ASSERT_TRUE(raw.starts_with("0x")) << raw;
  const ApiReply sent = stack_->get("SubmitTransactionToken", {{"raw", raw}});
  ASSERT_EQ(sent.errCode(), 0) << sent.body;
  EXPECT_EQ(tokenBalance(*stack_, to.ethAddress), "3");
  EXPECT_EQ(stack_->get("SubmitTransactionToken", {{"raw", raw}}).body, sent.body);

  const ApiReply found = stack_->get("GetTxByHash", {{"hash", sent.text()}});
  ASSERT_EQ(found.errCode(), 0) << found.body;
  // The lookup gives the amount in the token's smallest unit: 3 with 18 decimals is a 3 followed
  // by 18 zeros. The closing quote in the pattern keeps a longer number from matching.
  EXPECT_NE(found.json().find("\"Amount\":\"3000000000000000000\""), std::string::npos)
      << found.json();
}

// ethers, which nobody here wrote, checks the built transaction against its
// own and signs it; the service only submits.
TEST_F(SigningElsewhere, TokenTransferSignedByEthers) {
  const std::filesystem::path tools = std::filesystem::path(QEL_SOURCE_DIR) / "tools" / "ethers";
  // The fixture has started the stack by now; without the package the test is skipped, not failed.
  if (!std::filesystem::exists(tools / "node_modules" / "ethers"))
    GTEST_SKIP() << "ethers is not installed in " << tools << " (scripts/install-deps.sh does it)";
  const DevAccount& from = stack_->account("secp256k1", 1);
  const DevAccount& to = stack_->account("secp256k1", 2);
  const DevToken& token = stack_->tokens().front();
  // The token's holder gives the sender some first.
  ASSERT_EQ(sendToken(*stack_, stack_->account("secp256k1", 0), from.ethAddress, "10", 0).errCode(),
            0);

  const auto keyFile = stack_->directory() / "ethers.key";
  {
    std::ofstream out(keyFile);
    out << from.pri << "\n";
  }
  ::chmod(keyFile.c_str(), 0600);
  // The script learns the service's port through its environment, since the system picks that port
  // at start. The key again travels as a file path.
  ChildProcess script(
      {"/usr/bin/env", "QEL_API=http://127.0.0.1:" + std::to_string(stack_->apiPort()) + "/api",
       "QEL_KEY_FILE=" + keyFile.string(), "node", (tools / "submit-token-transfer.mjs").string(),
       to.ethAddress, "2.5", token.contract, std::to_string(token.decimals)},
      stack_->directory());
  // Fatal, because the output is taken for the transaction's hash below, which holds only when the
  // script succeeded.
  ASSERT_EQ(script.wait(), 0) << script.output();
  std::string hash = script.output();
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();

  // 10 received less 2.5 sent leaves 7.5.
  EXPECT_EQ(tokenBalance(*stack_, from.ethAddress), "7.5");
  EXPECT_EQ(tokenBalance(*stack_, to.ethAddress), "2.5");
  const ApiReply found = stack_->get("GetTxByHash", {{"hash", hash}});
  ASSERT_EQ(found.errCode(), 0) << found.body;
  EXPECT_NE(found.json().find("\"Amount\":\"2500000000000000000\""), std::string::npos)
      << found.json();
}

}  // namespace
}  // namespace qel::e2e
