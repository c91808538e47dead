// The dev node's Ethereum face used by a client nobody here wrote: ethers
// v6 (tools/ethers, from npm) against qel-devnode --eth-rpc-port, beside
// the wallet service on the same node. Transfers sent through either face
// show in both. Skipped, with the reason, where Node.js is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "child_process.hpp"
#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kEthersDir = QEL_ETHERS_DIR;

class EthereumTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(QEL_NODE_PROGRAM).empty())
      GTEST_SKIP() << "Node.js (node) is not installed: the ethers tests need it";
    if (!fs::exists(kEthersDir / "node_modules" / "ethers" / "package.json"))
      GTEST_SKIP() << "ethers is not installed in " << kEthersDir
                   << " (npm is absent? scripts/install-deps.sh installs it)";
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
    ethRpcPort_ = freePort();
    StackOptions options;
    options.nodeArgs = moreNodeArgs();
    options.nodeArgs.insert(options.nodeArgs.end(),
                            {"--eth-rpc-port", std::to_string(ethRpcPort_)});
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), options);
    ASSERT_TRUE(stack_->start()) << stack_->problem;
    ASSERT_NE(stack_->node()->waitForLine("Ethereum JSON-RPC on http://127.0.0.1:"), "");
  }

  virtual std::vector<std::string> moreNodeArgs() const { return {}; }
  const DevAccount& secp(std::size_t i) const { return stack_->account("secp256k1", i); }

  // Runs `script` with node and the settings of this chain; its exit status.
  int runNode(const fs::path& script, const std::string& walletTx = {},
              const std::string& walletNativeTx = {}) {
    std::vector<std::string> argv = {
        "/usr/bin/env",
        "QEL_ETH_RPC=http://127.0.0.1:" + std::to_string(ethRpcPort_),
        "QEL_KEY=0x" + secp(0).pri,
        "QEL_TO=" + secp(1).ethAddress,
        "QEL_TOKEN=" + stack_->tokens().front().contract,
    };
    if (!walletTx.empty()) argv.push_back("QEL_WALLET_TX=" + walletTx);
    if (!walletNativeTx.empty()) argv.push_back("QEL_WALLET_NATIVE_TX=" + walletNativeTx);
    argv.push_back(QEL_NODE_PROGRAM);
    argv.push_back(script.string());
    node_ = std::make_unique<ChildProcess>(argv, script.parent_path());
    const int status = node_->waitFor(std::chrono::seconds(120));
    if (status == -1) node_->stop();
    return status;
  }
  // The last line the script printed.
  std::string lastLine() const {
    std::istringstream lines(node_->output());
    std::string line, last;
    while (std::getline(lines, line))
      if (!line.empty()) last = line;
    return last;
  }

  std::uint16_t ethRpcPort_ = 0;
  std::unique_ptr<Stack> stack_;
  std::unique_ptr<ChildProcess> node_;
};

std::string field(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\":";
  const auto at = json.find(head);
  if (at == std::string::npos) return {};
  auto begin = at + head.size();
  const bool quoted = json[begin] == '"';
  if (quoted) ++begin;
  const auto end = json.find_first_of(quoted ? "\"" : ",}", begin);
  return json.substr(begin, end - begin);
}

TEST_F(EthereumTools, EthersAndTheWalletServiceSeeEachOthersTransfers) {
  const DevAccount& holder = secp(0);
  const DevAccount& recipient = secp(1);
  const auto native = sendQel(*stack_, holder, recipient.address, "1.5", 0);
  ASSERT_EQ(native.errCode(), 0) << native.body;
  const auto sent = sendToken(*stack_, holder, recipient.ethAddress, "1", 1);
  ASSERT_EQ(sent.errCode(), 0) << sent.body;

  // Reads, Contract calls, a Wallet's transfer and its receipt and event,
  // and the wallet service's two transfers seen from ethers.
  ASSERT_EQ(runNode(kEthersDir / "ethers_face.mjs", "0x" + sent.text(), "0x" + native.text()), 0)
      << node_->output();
  const std::string result = lastLine();
  const std::string hash = field(result, "hash");
  ASSERT_EQ(hash.size(), 66u) << result;
  const std::string block = field(result, "block");

  // The wallet service finds the ethers transfer by its Ethereum hash, in
  // its block, with its event; all three transfers counted one nonce.
  const auto byHash = stack_->get("GetTxByHash", {{"hash", hash}});
  ASSERT_EQ(byHash.errCode(), 0) << byHash.body;
  EXPECT_EQ(field(byHash.json(), "FromAddr"), holder.address);
  EXPECT_EQ(field(byHash.json(), "BlockNum"), block);
  EXPECT_EQ(field(byHash.json(), "TxType"), "1");
  EXPECT_NE(byHash.json().find(R"("Amount":"1500000000000000000")"), std::string::npos)
      << byHash.json();
  const auto byBlock = stack_->get("GetTxByBlock", {{"blockNum", block}});
  ASSERT_EQ(byBlock.errCode(), 0) << byBlock.body;
  EXPECT_EQ(field(byBlock.json(), "Hash"), field(byHash.json(), "Hash"));
  EXPECT_EQ(nonce(*stack_, holder.address), 3);
  EXPECT_EQ(tokenBalance(*stack_, recipient.ethAddress), "2.5");
}

// The README's ethers script, taken from the README as it stands and run
// against this chain in place of make run's.
TEST_F(EthereumTools, TheReadmeScriptWorksAsPasted) {
  std::ifstream readme(QEL_README);
  ASSERT_TRUE(readme) << QEL_README;
  std::string line, script;
  bool marked = false, inside = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("<!-- ethers-script")) {
      marked = true;
    } else if (marked && !inside && line == "```js") {
      inside = true;
    } else if (inside && line == "```") {
      break;
    } else if (inside) {
      script += line + "\n";
    }
  }
  ASSERT_FALSE(script.empty()) << "no ethers script in the README";
  const fs::path file = stack_->directory() / "transfer.mjs";
  std::ofstream(file) << script;
  fs::create_directory_symlink(kEthersDir / "node_modules", stack_->directory() / "node_modules");

  ASSERT_EQ(runNode(file), 0) << node_->output();
  EXPECT_NE(node_->output().find("chain id 2559n\nQel 1000000.0\n"), std::string::npos)
      << node_->output();
  EXPECT_NE(node_->output().find("QDT 1000000.0\n"), std::string::npos) << node_->output();
  EXPECT_NE(node_->output().find(" block 1 status 1\n"), std::string::npos) << node_->output();
  EXPECT_EQ(lastLine(), "Transfer " + secp(0).ethAddress + " -> " + secp(1).ethAddress + " 2.5");
  EXPECT_EQ(tokenBalance(*stack_, secp(1).ethAddress), "2.5");
}

class EthereumToolsWithBlockTime : public EthereumTools {
 protected:
  std::vector<std::string> moreNodeArgs() const override { return {"--block-time", "1"}; }
};

// With a block time tx.wait() waits for the block: the receipt appears when
// it is sealed, as ethers expects of a chain that mines on its own.
TEST_F(EthereumToolsWithBlockTime, EthersWaitsForTheBlock) {
  ASSERT_EQ(runNode(kEthersDir / "ethers_face.mjs"), 0) << node_->output();
  const std::string hash = field(lastLine(), "hash");
  ASSERT_EQ(hash.size(), 66u) << node_->output();
  const auto byHash = stack_->get("GetTxByHash", {{"hash", hash}});
  ASSERT_EQ(byHash.errCode(), 0) << byHash.body;
  EXPECT_EQ(field(byHash.json(), "BlockNum"), field(lastLine(), "block"));
}

}  // namespace
}  // namespace qel::e2e
