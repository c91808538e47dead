// The state file: written after every block, replayed at start.
#include "devnode/state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "devnode_fixture.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("qel-devnode-state-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    path_ = directory_ / "chain.state";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  LedgerOptions persisting() {
    LedgerOptions options;
    options.persist = [path = path_](ByteView image) { return writeStateFile(path, image); };
    return options;
  }

  // A native transfer of each scheme and a token transfer.
  static void makeHistory(Chain& chain) {
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(2), 7, 0), nullptr).ok());
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(2), chain.key(1), 9, 0), nullptr).ok());
    const auto raw = tokenTransaction(chain.key(0), chain.token(), chain.key(1).account, 5, 1);
    ASSERT_TRUE(chain.send(tokenRequest(hexText(chain.key(0).account), raw), nullptr).ok());
  }

  Bytes fileBytes() { return readStateFile(path_).value().value(); }

  std::filesystem::path directory_;
  std::filesystem::path path_;
};

TEST_F(StateFile, ARestartReplaysTheChain) {
  Chain before(persisting());
  makeHistory(before);
  EXPECT_EQ(fileBytes(), before.ledger->image());
  EXPECT_FALSE(std::filesystem::exists(directory_ / "chain.state.tmp"));

  auto blocks = parseBlocks(fileBytes());
  ASSERT_TRUE(blocks.ok()) << blocks.error().text();
  ASSERT_EQ(blocks->size(), 4u);

  Chain after;
  const auto replayed = after.ledger->replay(*blocks);
  ASSERT_TRUE(replayed.ok()) << replayed.error().text();
  EXPECT_EQ(after.ledger->image(), before.ledger->image());
  EXPECT_EQ(after.ledger->height(), 3u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string address = text(after.key(i));
    EXPECT_EQ(after.balance(address), before.balance(address)) << i;
    EXPECT_EQ(after.nonce(address), before.nonce(address)) << i;
  }
  const std::string contract = hexText(after.token());
  EXPECT_EQ(after.tokenBalance(after.key(1).account, contract), word(5));
  const std::string hash = before.block(1)->Transactions[0].HashToString();
  EXPECT_EQ(*after.lookUp(hash), *before.lookUp(hash));
  // The chain goes on from there.
  EXPECT_TRUE(after.send(nativeRequest(after.key(0), after.key(1), 1, 2), nullptr).ok());
}

TEST_F(StateFile, BlocksOfABlockTimeReplayAsTheyWere) {
  LedgerOptions options = persisting();
  options.instantBlocks = false;
  Chain before(std::move(options));
  makeHistory(before);
  before.ledger->sealBlock();
  before.ledger->sealBlock();  // an empty one
  ASSERT_EQ(before.block(1)->Transactions.size(), 3u);

  Chain after;
  ASSERT_TRUE(after.ledger->replay(parseBlocks(fileBytes()).value()).ok());
  EXPECT_EQ(after.ledger->height(), 2u);
  EXPECT_EQ(after.ledger->image(), before.ledger->image());
}

TEST_F(StateFile, AFileOfOtherSettingsOrEditedIsRefused) {
  Chain before(persisting());
  makeHistory(before);
  const Bytes bytes = fileBytes();
  auto blocks = parseBlocks(bytes).value();

  Chain otherSeed({}, "another seed");
  EXPECT_EQ(otherSeed.ledger->replay(blocks).error().text(),
            "state file: it was made with other settings (seed, accounts, balance or tokens)");

  // An amount changed by hand breaks the transfer's signature.
  auto edited = blocks;
  edited[1].Transactions[0].Amount += 1;
  Chain third;
  EXPECT_EQ(third.ledger->replay(edited).error().text(),
            "state file: block 1: invalid signature: signature verification failed");

  // A time stamp changed by hand no longer gives the same block.
  edited = blocks;
  edited[2].Timestamp += 1;
  Chain fourth;
  EXPECT_EQ(fourth.ledger->replay(edited).error().text(),
            "state file: block 2: does not replay to the same block");
}

TEST_F(StateFile, ATornFileIsNamedAsSuch) {
  Chain before(persisting());
  makeHistory(before);
  Bytes bytes = fileBytes();
  bytes.resize(bytes.size() - 3);
  EXPECT_EQ(parseBlocks(bytes).error().text(), "block 3 ends early");
  EXPECT_TRUE(parseBlocks({}).value().empty());
}

TEST_F(StateFile, AMissingFileIsAFreshChainAndAnUnwritableOneIsReported) {
  EXPECT_FALSE(readStateFile(directory_ / "none").value().has_value());

  std::vector<std::string> reports;
  LedgerOptions options;
  options.persist = [path = directory_ / "missing" / "chain.state"](ByteView image) {
    return writeFileAtomically(path, image);
  };
  options.report = [&](std::string_view line) { reports.emplace_back(line); };
  Chain chain(std::move(options));
  ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, 0), nullptr).ok());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].starts_with("state file not written: cannot write ")) << reports[0];
  EXPECT_EQ(chain.ledger->height(), 1u);
}

TEST_F(StateFile, WritingReplacesTheWholeFile) {
  const Bytes longer(100, 0xaa), shorter(3, 0xbb);
  ASSERT_TRUE(writeFileAtomically(path_, longer).ok());
  ASSERT_TRUE(writeFileAtomically(path_, shorter).ok());
  EXPECT_EQ(fileBytes(), shorter);
}

}  // namespace
}  // namespace qel::devnode
