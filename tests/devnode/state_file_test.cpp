// The state file: every change written before it is acknowledged, appended,
// replayed at start; damage and a failing disk refused with clear errors.
#include "devnode/state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "devnode_fixture.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

Bytes readFile(const std::filesystem::path& path) {
  // Binary mode keeps every byte as it is; the tests compare whole files and cut them at exact
  // offsets.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, ByteView bytes) {
  // Overwrites the file in place, going round the state file's own writer, so a test can plant any
  // damage it likes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A log that fails while `failing` is set, and otherwise writes through.
class FlakyLog final : public StateLog {
 public:
  explicit FlakyLog(StateLog& inner) : inner_(inner) {}
  Status append(std::span<const StateEntry> entries) override {
    // Fails before the inner log is touched, so a refused append leaves nothing in the real file.
    if (failing) return Error("cannot write chain.state: No space left on device");
    return inner_.append(entries);
  }
  // Works even while failing is set, since it only reads the current commit point and writes
  // nothing.
  CommitPoint mark() const override { return inner_.mark(); }
  Status rewind(const CommitPoint& point) override {
    if (failing) return Error("cannot write chain.state: No space left on device");
    return inner_.rewind(point);
  }
  bool failing = false;

 private:
  // Not owned: the wrapped log must outlive this one.
  StateLog& inner_;
};

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's files.
    directory_ = std::filesystem::temp_directory_path() /
                 ("qel-devnode-state-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id and name may have left.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    path_ = directory_ / "chain.state";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Opens (or creates) the file; its committed entries in `entries`.
  std::unique_ptr<StateFile> open(std::vector<StateEntry>* entries = nullptr) {
    // The genesis block is the first entry of a file that does not exist yet; an existing file
    // gives back the entries it already holds.
    auto opened = StateFile::open(path_, {EntryKind::block, makeSmallGenesis().block.Serialize()});
    EXPECT_TRUE(opened.ok()) << opened.error().text();
    // ASSERT macros need a void function, so a failure is recorded above and null is returned
    // here.
    if (!opened) return nullptr;
    if (entries) *entries = std::move(opened->entries);
    return std::move(opened->file);
  }

  static LedgerOptions writingTo(StateLog& log, bool instantBlocks = true) {
    LedgerOptions options;
    // The ledger gets a plain pointer, so the log must live as long as the chain that uses it.
    options.log = &log;
    options.instantBlocks = instantBlocks;
    // Swallows the ledger's report lines; a test that wants to check them puts its own function
    // here.
    options.report = [](std::string_view) {};
    return options;
  }

  // A chain replayed from the file as it is now, as a restarted node sees
  // it. The node before it still holds its file (and its lock) here, so the
  // restart reads a copy, which later changes and restarts go on from.
  std::unique_ptr<Chain> reopened(bool instantBlocks = true) {
    const std::filesystem::path copy =
        directory_ / ("restart-" + std::to_string(++restarts_) + ".state");
    std::filesystem::copy_file(path_, copy);
    path_ = copy;
    std::vector<StateEntry> entries;
    reopenedFile_ = open(&entries);
    auto chain = std::make_unique<Chain>(writingTo(*reopenedFile_, instantBlocks));
    const auto replayed = chain->ledger->replay(entries);
    EXPECT_TRUE(replayed.ok()) << replayed.error().text();
    return chain;
  }

  // A native transfer of each scheme and a token transfer.
  static void makeHistory(Chain& chain) {
    // Key 0 signs with secp256k1 and key 2 with ed25519, so both signature schemes go through the
    // file. The token transfer has nonce 1 because native and token transfers share one count per
    // account; key 0 goes on with nonce 2. With instant blocks this makes three blocks.
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(2), 7, 0), nullptr).ok());
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(2), chain.key(1), 9, 0), nullptr).ok());
    const auto raw = tokenTransaction(chain.key(0), chain.token(), chain.key(1).account, 5, 1);
    ASSERT_TRUE(chain.send(tokenRequest(hexText(chain.key(0).account), raw), nullptr).ok());
  }

  static void expectSameChain(Chain& after, Chain& before) {
    // Asserted and not just expected, because the loop below asks both ledgers for every block up
    // to this height.
    ASSERT_EQ(after.ledger->height(), before.ledger->height());
    EXPECT_EQ(after.ledger->pendingCount(), before.ledger->pendingCount());
    for (std::uint64_t h = 0; h <= before.ledger->height(); ++h)
      EXPECT_EQ(after.ledger->blockAt(h), before.ledger->blockAt(h)) << h;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string address = text(after.key(i));
      EXPECT_EQ(after.balance(address), before.balance(address)) << i;
      EXPECT_EQ(after.nonce(address), before.nonce(address)) << i;
    }
    const std::string contract = hexText(after.token());
    // Only the two secp256k1 accounts are compared, as the history moves tokens between just
    // these.
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(after.tokenBalance(after.key(i).account, contract),
                before.tokenBalance(before.key(i).account, contract));
  }

  std::filesystem::path directory_;
  std::filesystem::path path_;
  std::unique_ptr<StateFile> reopenedFile_;
  int restarts_ = 0;
};

TEST_F(StateFileTest, ARestartReplaysTheChain) {
  auto file = open();
  Chain before(writingTo(*file));
  makeHistory(before);
  // No temporary file may remain beside the state file once it is in use.
  EXPECT_FALSE(std::filesystem::exists(directory_ / "chain.state.tmp"));

  auto after = reopened();
  expectSameChain(*after, before);
  const std::string hash = before.block(1)->Transactions[0].HashToString();
  EXPECT_EQ(*after->lookUp(hash), *before.lookUp(hash));
  // The chain goes on from there, and that is written too.
  EXPECT_TRUE(after->send(nativeRequest(after->key(0), after->key(1), 1, 2), nullptr).ok());
  // Three blocks of history and the one sent after the restart: the replayed chain writes on in
  // the same file.
  EXPECT_EQ(reopened()->ledger->height(), 4u);
}

// Pending transactions are written before they are acknowledged: a node
// killed before its next block seals them after the restart.
TEST_F(StateFileTest, PendingTransactionsSurviveARestart) {
  auto file = open();
  Chain before(writingTo(*file, false));
  makeHistory(before);
  ASSERT_EQ(before.ledger->height(), 0u);
  // Nothing is mined yet, so all three transactions exist only as pending entries in the file.
  ASSERT_EQ(before.ledger->pendingCount(), 3u);

  auto after = reopened(false);
  expectSameChain(*after, before);
  // Refused again as they were the first time: the nonces count them.
  grpc::Status again = after->send(nativeRequest(after->key(0), after->key(2), 7, 0), nullptr);
  // Key 0 has two pending transactions with nonces 0 and 1, so 2 comes next although no block
  // holds them.
  EXPECT_EQ(again.error_message(), "nonce too low: expected 2, got 0");
  ASSERT_TRUE(before.ledger->mine().ok());
  ASSERT_TRUE(after->ledger->mine().ok());
  // Both ledgers mine separately, so equal lists show that the replay kept the pool's contents and
  // their order.
  EXPECT_EQ(after->block(1)->Transactions, before.block(1)->Transactions);
}

TEST_F(StateFileTest, MinedBlocksReplayAsTheyWere) {
  auto file = open();
  Chain before(writingTo(*file, false));
  makeHistory(before);
  ASSERT_EQ(before.ledger->mine(3).value(), 3u);  // the pool, then two empty blocks
  // Leaves one transaction pending after the blocks, so the replay meets both kinds of state:
  // sealed blocks, then a pool that is not empty.
  ASSERT_TRUE(before.send(nativeRequest(before.key(1), before.key(0), 4, 0), nullptr).ok());

  auto after = reopened(false);
  expectSameChain(*after, before);
  EXPECT_EQ(after->block(1)->Transactions.size(), 3u);
  EXPECT_TRUE(after->block(2)->Transactions.empty());
}

// Each block adds its entry after the others: what was committed before is
// never written again.
TEST_F(StateFileTest, BlocksAreAppended) {
  auto file = open();
  Chain chain(writingTo(*file));
  ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, 0), nullptr).ok());
  const Bytes first = readFile(path_);
  ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, 1), nullptr).ok());
  const Bytes second = readFile(path_);
  const Bytes block2 = *chain.ledger->blockAt(2);
  // An entry is one byte for its kind, four bytes for the length and then the payload; hence 5
  // bytes more than the block itself.
  ASSERT_EQ(second.size(), first.size() + 5 + block2.size());
  // The header is left out of the comparison because its commit record changes with every append;
  // the entries behind it must stay byte for byte the same.
  EXPECT_TRUE(std::equal(first.begin() + kStateHeaderBytes, first.end(),
                         second.begin() + kStateHeaderBytes));
  EXPECT_TRUE(std::equal(block2.begin(), block2.end(), second.end() - block2.size()));
}

TEST_F(StateFileTest, AFileOfOtherSettingsOrEditedIsRefused) {
  auto file = open();
  Chain before(writingTo(*file));
  makeHistory(before);
  std::vector<StateEntry> entries = readStateImage(readFile(path_))->entries;

  Chain otherSeed({}, "another seed");
  EXPECT_EQ(otherSeed.ledger->replay(entries).error().text(),
            "state file: it was made with other settings (seed, accounts, balance or tokens)");

  // An amount changed by hand (and the file's checksum made again) breaks
  // the transfer's signature.
  auto block1 = *before.block(1);
  block1.Transactions[0].Amount += 1;
  auto edited = entries;
  edited[1].payload = block1.Serialize();
  auto image = readStateImage(encodeStateFile(edited));
  ASSERT_TRUE(image.ok()) << image.error().text();
  Chain third;
  EXPECT_EQ(third.ledger->replay(image->entries).error().text(),
            "state file: block 1: invalid signature: signature verification failed");

  // A time stamp changed by hand no longer gives the same block.
  auto block2 = *before.block(2);
  block2.Timestamp += 1;
  edited = entries;
  edited[2].payload = block2.Serialize();
  Chain fourth;
  EXPECT_EQ(fourth.ledger->replay(edited).error().text(),
            "state file: block 2: does not replay to the same block");
}

// A file cut anywhere, at an entry boundary too, is refused instead of
// being read as a shorter chain; so are an empty file, a foreign one and
// one changed by hand.
TEST_F(StateFileTest, DamageIsRefusedWithAClearError) {
  {
    // The inner scope closes the chain and then its file before the bytes are read and damaged.
    auto file = open();
    Chain chain(writingTo(*file));
    makeHistory(chain);
  }
  const Bytes whole = readFile(path_);
  auto image = readStateImage(whole);
  ASSERT_TRUE(image.ok()) << image.error().text();
  // The genesis and the three blocks of the history.
  ASSERT_EQ(image->entries.size(), 4u);
  const std::string holds = " blocks in " + std::to_string(whole.size() - kStateHeaderBytes) +
                            " bytes of entries, the file holds ";

  std::size_t boundary = kStateHeaderBytes;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // For each entry the file is cut once right before it and once 3 bytes into its 5-byte head.
    // The first cut leaves only whole entries, so nothing but the commit record in the header can
    // tell that some are gone.
    for (std::size_t cut : {boundary, boundary + 3}) {
      auto read = readStateImage(ByteView(whole).first(cut));
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().text(), "it is cut short: its commit names 4" + holds +
                                         std::to_string(cut - kStateHeaderBytes));
    }
    // Moves on to the next entry; after the loop this equals the size of the whole file.
    boundary += 5 + image->entries[i].payload.size();
  }

  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  Bytes flipped = whole;
  // Byte 10 from the end lies in the last block's payload. Header and lengths stay valid, so only
  // the checksum can find it.
  flipped[whole.size() - 10] ^= 1;
  Bytes header = whole;
  header[20] ^= 1;  // both commit slots
  // The second slot begins 128 bytes after the first, so the same byte is changed in each and
  // neither is left intact.
  header[128 + 20] ^= 1;
  const Case cases[] = {
      {"empty", {}, "the file is empty: it is not a state file (delete it to start a new chain)"},
      {"foreign", Bytes(300, 'x'),
       "it is not a qel-devnode state file of this version, or its header is damaged (delete it to "
       "start a new chain)"},
      {"short", Bytes(whole.begin(), whole.begin() + 100),
       "it is not a qel-devnode state file of this version, or its header is damaged (delete it to "
       "start a new chain)"},
      {"header changed", header,
       "it is not a qel-devnode state file of this version, or its header is damaged (delete it to "
       "start a new chain)"},
      {"entry changed", flipped, "it is damaged: its entries do not match their checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readStateImage(c.bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(), c.error);
  }

  // Through open, the path leads the text.
  writeFile(path_, ByteView(whole).first(boundary - 7));
  // The file now lacks its last 7 bytes. It exists, so it must be refused and not replaced by a
  // new chain.
  auto opened = StateFile::open(path_, {});
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().text().starts_with(path_.string() + ": it is cut short: "))
      << opened.error().text();
}

// A damaged newest commit slot leaves the older one, which names one
// change less: the change after it would be dropped without a word. The
// file is refused instead, naming those bytes, unless the older state is
// asked for (--recover). A slot never written (the second one of a fresh
// file) is no damage.
TEST_F(StateFileTest, ADamagedNewestCommitIsRefusedUnlessTheOlderStateIsAskedFor) {
  {
    auto file = open();
    Chain chain(writingTo(*file));
    makeHistory(chain);
  }
  const Bytes whole = readFile(path_);
  const auto image = readStateImage(whole);
  ASSERT_TRUE(image.ok()) << image.error().text();
  ASSERT_EQ(image->entries.size(), 4u);
  const std::size_t newest = image->sequence % 2 * 128;
  const std::size_t lastEntry = 5 + image->entries.back().payload.size();
  const std::size_t olderEnd = whole.size() - lastEntry;

  Bytes zeroed = whole;
  std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(newest), 128, 0);
  Bytes flipped = whole;
  flipped[newest + 17] ^= 0x04;  // a bit of its length
  const std::string refusal =
      "its newest commit slot is damaged: the older one names 3 blocks in " +
      std::to_string(olderEnd - kStateHeaderBytes) + " bytes of entries, and the " +
      std::to_string(lastEntry) + " bytes from offset " + std::to_string(olderEnd) +
      " to the end of the file would be dropped (start with --recover to keep the older state)";
  for (const Bytes* damaged : {&zeroed, &flipped}) {
    SCOPED_TRACE(damaged == &zeroed ? "zeroed" : "bit flipped");
    const auto refused = readStateImage(*damaged);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), refusal);

    const auto recovered = readStateImage(*damaged, StateRecovery::keepOlderCommit);
    ASSERT_TRUE(recovered.ok()) << recovered.error().text();
    EXPECT_EQ(recovered->entries,
              std::vector<StateEntry>(image->entries.begin(), image->entries.end() - 1));
    EXPECT_EQ(recovered->dropped, lastEntry);
  }

  // Through open: refused with the path first; kept on purpose, and the
  // next change is committed over the damaged slot.
  writeFile(path_, zeroed);
  const StateEntry genesis{EntryKind::block, makeSmallGenesis().block.Serialize()};
  const auto opened = StateFile::open(path_, genesis);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), path_.string() + ": " + refusal);
  {
    auto kept = StateFile::open(path_, genesis, StateRecovery::keepOlderCommit);
    ASSERT_TRUE(kept.ok()) << kept.error().text();
    EXPECT_EQ(kept->dropped, lastEntry);
    Chain chain(writingTo(*kept->file));
    ASSERT_TRUE(chain.ledger->replay(kept->entries).ok());
    EXPECT_EQ(chain.ledger->height(), 2u);
    ASSERT_TRUE(chain.ledger->mine().ok());
  }
  auto again = StateFile::open(path_, genesis);
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(again->dropped, 0u);
  EXPECT_EQ(again->entries.size(), 4u);

  // A fresh file whose first append was torn: its second slot was never
  // written, and the torn bytes are ignored as ever.
  std::filesystem::remove(path_);
  open();
  Bytes fresh = readFile(path_);
  fresh.insert(fresh.end(), {'B', 200, 0, 0, 0, 1, 2, 3});
  const auto torn = readStateImage(fresh);
  ASSERT_TRUE(torn.ok()) << torn.error().text();
  EXPECT_EQ(torn->entries.size(), 1u);
}

// Bytes after the last commit are an append that a crash tore: not
// acknowledged, ignored, and overwritten by the next change.
TEST_F(StateFileTest, ATornAppendIsIgnored) {
  auto file = open();
  Chain before(writingTo(*file));
  makeHistory(before);
  Bytes bytes = readFile(path_);
  // Looks like the start of a block entry: kind 'B', the length 200 with its low byte first, and
  // then only 3 of the 200 bytes. The commit record does not cover it.
  bytes.insert(bytes.end(), {'B', 200, 0, 0, 0, 1, 2, 3});
  writeFile(path_, bytes);

  auto after = reopened();
  expectSameChain(*after, before);
  ASSERT_TRUE(after->send(nativeRequest(after->key(0), after->key(1), 1, 2), nullptr).ok());
  // Reading succeeds with one block more, so the new entry took the place of the torn bytes and
  // did not land behind them.
  EXPECT_EQ(reopened()->ledger->height(), 4u);
}

// When the write fails the change is refused whole: the transfer fails
// (UNAVAILABLE, the reason in the text), balances, nonces, height and file
// stay as they were, and the same transfer goes through once the disk has
// room again.
TEST_F(StateFileTest, AFailedWriteRefusesTheChange) {
  // Runs once with a block per transfer and once with a pool, since the two modes write different
  // entries and have different changes to undo.
  for (bool instantBlocks : {true, false}) {
    SCOPED_TRACE(instantBlocks ? "instant blocks" : "pending pool");
    // The second round must start from a new file, not from the chain of the first.
    std::filesystem::remove(path_);
    auto file = open();
    FlakyLog log(*file);
    std::vector<std::string> reports;
    LedgerOptions options = writingTo(log, instantBlocks);
    options.report = [&](std::string_view line) { reports.emplace_back(line); };
    Chain chain(std::move(options));
    // One accepted transfer first, so the comparisons below start from a state that is not the
    // genesis.
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, 0), nullptr).ok());
    const Bytes fileBefore = readFile(path_);
    const std::uint64_t height = chain.ledger->height();
    const std::size_t pending = chain.ledger->pendingCount();
    const std::string contract = hexText(chain.token());

    log.failing = true;
    const auto native = nativeRequest(chain.key(0), chain.key(1), 5, 1);
    // Uses nonce 1 like the native transfer. Both must fail for the failing write and not for the
    // nonce, which shows that the first refusal gave its nonce back.
    const auto raw = tokenTransaction(chain.key(0), chain.token(), chain.key(1).account, 5, 1);
    const auto token = tokenRequest(hexText(chain.key(0).account), raw);
    for (const grpc::Status& status : {chain.send(native, nullptr), chain.send(token, nullptr)}) {
      EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
      EXPECT_EQ(status.error_message(),
                "state file not written: cannot write chain.state: No space left on device");
    }
    EXPECT_FALSE(chain.ledger->mine().ok());
    // One report for each refused change: the native transfer, the token transfer and the mining.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0],
              "state file not written: cannot write chain.state: No space left on device "
              "(change refused)");
    // The values hold in both modes because nonces and balances already count pending transfers.
    // Only the first transfer, 1 unit and its fee, may show.
    EXPECT_EQ(chain.nonce(text(chain.key(0))), 1u);
    EXPECT_EQ(chain.balance(text(chain.key(0))), kBalance - 1 - kFee);
    EXPECT_EQ(chain.balance(text(chain.key(1))), kBalance + 1);
    EXPECT_EQ(chain.tokenBalance(chain.key(1).account, contract), word(0));
    EXPECT_EQ(chain.ledger->height(), height);
    EXPECT_EQ(chain.ledger->pendingCount(), pending);
    // Not one byte of the file may differ after the three refused changes.
    EXPECT_EQ(readFile(path_), fileBefore);

    log.failing = false;
    std::string hash;
    // The identical request is sent again, not a newly signed one: the refusal left nothing behind
    // that would make it a duplicate.
    ASSERT_TRUE(chain.send(native, &hash).ok());
    // The native transfer has now taken nonce 1, so the token transfer has to be signed again with
    // nonce 2.
    const auto raw2 = tokenTransaction(chain.key(0), chain.token(), chain.key(1).account, 5, 2);
    ASSERT_TRUE(chain.send(tokenRequest(hexText(chain.key(0).account), raw2), nullptr).ok());
    if (!instantBlocks) {
      // With a pool the two transfers are still pending, so they are sealed in a block before the
      // lookup.
      ASSERT_TRUE(chain.ledger->mine().ok());
    }
    EXPECT_EQ(chain.lookUp(hash)->Amount, 5u);
    EXPECT_EQ(chain.tokenBalance(chain.key(1).account, contract), word(5));
    auto after = reopened(instantBlocks);
    expectSameChain(*after, chain);
  }
}

TEST_F(StateFileTest, AMissingFileIsAFreshChainAndAnUnwritableOneIsRefused) {
  std::vector<StateEntry> entries;
  auto file = open(&entries);
  // A new file holds only the genesis entry, and the next line finds it on disk already, before
  // any block is made.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(readStateImage(readFile(path_))->entries, entries);

  // The parent directory does not exist and is not created; a mistyped path gives an error instead
  // of a chain in an unexpected place.
  auto opened = StateFile::open(directory_ / "missing" / "chain.state", entries[0]);
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().text().starts_with("cannot write " + directory_.string()))
      << opened.error().text();
}

// Two nodes on one file would both acknowledge changes and leave a file
// that neither can read: the second is refused while the first runs, and
// told who holds the file.
TEST_F(StateFileTest, ASecondNodeOnTheSameFileIsRefusedAndToldWhoHoldsIt) {
  const StateEntry genesis{EntryKind::block, makeSmallGenesis().block.Serialize()};
  const std::string refusal = path_.string() + " is locked by process " +
                              std::to_string(::getpid()) +
                              ": another qel-devnode uses this state file";
  for (const bool created : {true, false}) {
    SCOPED_TRACE(created ? "created by the first" : "existing");
    auto first = StateFile::open(path_, genesis);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first->created, created);
    const Bytes before = readFile(path_);

    auto second = StateFile::open(path_, genesis);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text(), refusal);
    EXPECT_EQ(readFile(path_), before);

    first = Error("closed");  // the first node stops: the file is free again
    auto next = StateFile::open(path_, genesis);
    ASSERT_TRUE(next.ok()) << next.error().text();
  }
}

TEST_F(StateFileTest, WritingAtomicallyReplacesTheWholeFile) {
  const Bytes longer(100, 0xaa), shorter(3, 0xbb);
  ASSERT_TRUE(writeFileAtomically(path_, longer).ok());
  // The second content is shorter on purpose: if the file were overwritten without being replaced,
  // 97 of the first 100 bytes would remain at the end.
  ASSERT_TRUE(writeFileAtomically(path_, shorter).ok());
  EXPECT_EQ(readFile(path_), shorter);
}

}  // namespace
}  // namespace qel::devnode
