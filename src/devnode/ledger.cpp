/*
 * Runs a development chain in memory: checks a transaction against the pending state, journals it,
 * applies it and seals the pool into blocks. Submission and replay of both transaction kinds meet
 * in accept, which first builds and writes the log entries and then changes the state; mine keeps
 * the same order for blocks. Public methods take mutex_ and private ones rely on it being held, so
 * a private method must not call a public one. blocks_ and blockBytes_ are indexed by height,
 * transactions_ and blockHashes_ point into them, and revert has to cut all four together.
 */
#include "devnode/ledger.hpp"

#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>

#include "chain/byte_source.hpp"
#include "common/whole_line.hpp"
#include "devnode/account_text.hpp"
#include "devnode/block_hash.hpp"
#include "devnode/native_check.hpp"
#include "eth/eth_signature.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"

namespace qel::devnode {
namespace {

// Tests the gas limit the sender offers, not what is charged: accept books kTransferGas for the
// transaction however high the limit is.
Status checkGas(std::uint64_t gasLimit) {
  if (gasLimit >= kTransferGas) return okStatus();
  return Error("intrinsic gas too low: want at least 21000, got " + std::to_string(gasLimit));
}

Error unknownContract(const EvmAddress& address) {
  return Error("unknown contract " + eth::checksumAddress(address));
}

// Stands in for options_.report when that is empty; see write and revert.
void reportToStandardError(std::string_view line) {
  writeWholeLine(stderr, line);
}

}  // namespace

// Records the genesis block directly, so it is neither written to the log nor passed to the sealed
// callback. From here on blocks_ is not empty, which each use of blocks_.back() relies on.
Ledger::Ledger(const Genesis& genesis, LedgerOptions options)
    : options_(std::move(options)), state_(genesis.state) {
  record(genesis.block);
}

// Called by accept and mine with mutex_ held exclusively, so a custom clock must not call back
// into the ledger.
std::uint64_t Ledger::now() const {
  if (options_.clock) return options_.clock();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Holds the lock from the first check to the end of accept, so no other submission can use the
// same nonce or funds in between. The work sits in prepareTransfer because replay, already holding
// the lock, needs it too.
Result<std::string> Ledger::submitTransfer(const chain::SignedTransaction& tx) {
  std::unique_lock lock(mutex_);
  return prepareTransfer(tx);
}

Result<std::string> Ledger::submitEthCall(const EthCall& call) {
  std::unique_lock lock(mutex_);
  return prepareEthCall(call);
}

// Changes nothing itself: each check returns early, and only accept touches the state.
Result<std::string> Ledger::prepareTransfer(const chain::SignedTransaction& tx) {
  auto from = tx.From.NewCommonAddr();
  if (!from) return Error("invalid address: From: " + from.error().text());
  auto to = tx.To.NewCommonAddr();
  if (!to) return Error("invalid address: To: " + to.error().text());
  QEL_TRY(checkGas(tx.GasLimit));
  QEL_TRY(state_.checkNonce(*from, tx.Nonce));
  auto fee = ChainState::feeOf(tx.GasPrice);
  if (!fee) return fee.error();
  QEL_TRY(state_.checkFunds(*from, tx.Amount, *fee));
  Pending pending;
  // Assigns just the signed base part; the fields that FinishedTransaction adds keep their
  // defaults until accept fills in GasUsed and BlockNum.
  static_cast<chain::SignedTransaction&>(pending.tx) = tx;
  return accept(std::move(pending), Effect{*from, *to, tx.Amount, *fee, std::nullopt});
}

// Turns an Ethereum call into the native record plus an EVM payload. The payload stays beside the
// record in pending.evm, since its logs still lack their block number, indexes and block hash.
Result<std::string> Ledger::prepareEthCall(const EthCall& call) {
  const eth::Transaction& tx = call.tx;
  if (!tx.to()) return Error("contract creation is not supported");
  const EvmAddress contract = *tx.to();
  const TokenContract* token = state_.token(contract);
  if (token == nullptr) return unknownContract(contract);
  if (tx.value() != 0) return Error("value transfer to a token contract is not supported");
  QEL_TRY(checkGas(tx.gas()));
  // The Ethereum gas price can be wider than the 64 bits of the native record, so the range is
  // checked before the conversion below narrows it.
  if (tx.gasPrice() > std::numeric_limits<std::uint64_t>::max())
    return Error("gas price too high: " + tx.gasPrice().str());
  const auto gasPrice = tx.gasPrice().convert_to<std::uint64_t>();
  QEL_TRY(state_.checkNonce(call.sender, tx.nonce()));
  auto fee = ChainState::feeOf(gasPrice);
  if (!fee) return fee.error();
  // The native amount is 0, so the balance has to cover just the fee; the token balance is the
  // contract's matter, in prepare.
  QEL_TRY(state_.checkFunds(call.sender, 0, *fee));
  // Works out the token move without carrying it out. accept applies it once the write has
  // succeeded, so a refused call leaves the token balances alone.
  auto move = token->prepare(call.sender, tx.data());
  if (!move) return move.error();

  Pending pending;
  chain::FinishedTransaction& record = pending.tx;
  record.Type = kTxTypeEvmCall;
  record.From = nativeAddressOf(call.sender);
  record.To = nativeAddressOf(contract);
  record.Nonce = tx.nonce();
  record.GasLimit = tx.gas();
  record.GasFeeCap = gasPrice;
  record.GasPrice = gasPrice;
  record.Signature = chain::Signature{chain::SigTypeSecp256k1, eth::ParseEthSignature(tx)};
  eth::EvmContract evm;
  evm.EthData = call.raw;
  const Hash32 signingHash = eth::signingHash(tx, kChainId);
  evm.MsgHash = Bytes(signingHash.begin(), signingHash.end());
  evm.Operation = "call";
  evm.Origin = call.sender;
  evm.ContractAddr = contract;
  evm.CallInput = tx.data();
  evm.Ret = eth::encodePrefixedHex(abiTrue());
  evm.Status = true;
  // A copy, because the move goes on to accept with its own log, whose Address tells accept which
  // contract to apply it to.
  eth::EvmLog log = move->log;
  log.TxHash = call.hash;
  evm.Logs.push_back(std::move(log));
  pending.evm = std::move(evm);
  pending.ethHash = call.hash;
  // Sender and recipient are the same account with amount 0: natively this settles just the fee,
  // while the tokens travel in the move.
  return accept(std::move(pending), Effect{call.sender, call.sender, 0, *fee, std::move(*move)});
}

// The single way into the pending pool. Everything that can be refused comes before the state is
// settled, so an early return leaves the ledger as it was.
Result<std::string> Ledger::accept(Pending pending, const Effect& effect) {
  const std::uint64_t height = blocks_.back().Height + 1;
  pending.tx.GasUsed = kTransferGas;
  pending.tx.BlockNum = height;
  if (pending.evm) {
    // Log indexes run on through the whole block, not per transaction: with two logs already
    // pending, this transaction's first log gets index 2.
    std::size_t index = pendingLogs_;
    for (auto& log : pending.evm->Logs) {
      log->BlockNumber = height;
      log->TxIndex = pending_.size();
      log->Index = index++;
    }
  }
  std::string hash = pending.tx.HashToString();
  // A full block is sealed at once, also between block times: the block
  // gas limit bounds the size of a block's CBOR (about 1428 transfers).
  const bool full = (pending_.size() + 1) * kTransferGas + kTransferGas > kBlockGasLimit;
  // In replay the stored block entries decide where blocks end, so neither instant sealing nor a
  // full pool seals here. Otherwise the 1428th transaction fills the block: 1428 * 21000 + 21000 =
  // 30009000, above 30000000.
  const bool sealNow = !replaying_ && (options_.instantBlocks || full);
  std::optional<chain::Block> block;
  if (!replaying_) {
    std::vector<StateEntry> entries;
    // With instant blocks the block entry alone carries the transaction. Without them the
    // transaction gets its own entry, and one that fills the block writes both entries in a single
    // append.
    if (!options_.instantBlocks) {
      // The payload goes into a copy: the pooled record keeps its Input unfilled until makeBlock
      // knows the block hash. The entry needs the payload because replay reads the raw Ethereum
      // transaction back out of it.
      chain::FinishedTransaction journaled = pending.tx;
      if (pending.evm) {
        const std::string json = eth::encodeEvmData(*pending.evm);
        journaled.Input.assign(json.begin(), json.end());
      }
      entries.push_back({EntryKind::transaction, journaled.Serialize()});
    }
    if (sealNow) {
      // Builds the block from a copy of the pool, so that pending_ is untouched if the write
      // fails.
      std::vector<Pending> all = pending_;
      all.push_back(pending);
      block = makeBlock(blocks_.back(), all, now());
      entries.push_back({EntryKind::block, block->Serialize()});
    }
    QEL_TRY(write(entries));
  }
  // Written (or nothing to write): now it takes effect.
  state_.settle(effect.from, effect.to, effect.amount, effect.fee);
  if (effect.token) state_.token(effect.token->log.Address)->apply(*effect.token);
  if (pending.evm) pendingLogs_ += pending.evm->Logs.size();
  pending_.push_back(std::move(pending));
  // Must follow the push into pending_, because commitBlock reads the pool entry belonging to each
  // transaction of the block.
  if (block) commitBlock(std::move(*block));
  return hash;
}

// Does nothing without a log. On failure the report line gets a suffix naming the consequence,
// while the caller gets the bare error; callers must return it before changing anything.
Status Ledger::write(std::span<const StateEntry> entries) {
  if (options_.log == nullptr || entries.empty()) return okStatus();
  if (auto written = options_.log->append(entries); !written) {
    const std::string line = std::string(kNotWritten) + written.error().text();
    (options_.report ? options_.report : reportToStandardError)(line + " (change refused)");
    return Error(line);
  }
  return okStatus();
}

Result<std::uint64_t> Ledger::mine(std::uint64_t count) {
  if (count < 1 || count > kMaxMineBlocks) return Error("blocks must be 1 to 1000");
  std::unique_lock lock(mutex_);
  std::vector<chain::Block> blocks;
  std::vector<StateEntry> entries;
  const std::uint64_t timestamp = now();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each new block builds on the one before it, though none is in blocks_ yet. The reference
    // into the local vector is used up before push_back can move its elements.
    const chain::Block& tip = blocks.empty() ? blocks_.back() : blocks.back();
    // The first block takes the whole pool and the rest are empty; all share one time stamp.
    blocks.push_back(makeBlock(
        tip, i == 0 ? std::span<const Pending>(pending_) : std::span<const Pending>(), timestamp));
    entries.push_back({EntryKind::block, blocks.back().Serialize()});
  }
  QEL_TRY(write(entries));
  // Committed in the order built: the first block clears the pool, and the empty ones after it
  // index no transactions.
  for (auto& block : blocks) commitBlock(std::move(block));
  return blocks_.back().Height;
}

// The inner scope gives up the shared lock before mine asks for the exclusive one; keeping it
// would deadlock. False can also mean that the write failed.
bool Ledger::sealPending() {
  {
    std::shared_lock lock(mutex_);
    if (pending_.empty()) return false;
  }
  return mine(1).ok();
}

// Builds a block without touching the ledger, so accept and mine can write the result first and
// replay can compare it with the stored one.
chain::Block Ledger::makeBlock(const chain::Block& tip, std::span<const Pending> pending,
                               std::uint64_t timestamp) const {
  chain::Block block;
  block.Height = tip.Height + 1;
  block.PrevHash = tip.Hash;
  block.Timestamp = timestamp;
  block.Miner = chain::ZeroAddress;
  block.GasLimit = kBlockGasLimit;
  for (const auto& entry : pending) {
    block.GasUsed += entry.tx.GasUsed;
    block.Transactions.push_back(entry.tx);
  }
  // The hash is taken before the payloads are filled in, since each log in them names this very
  // hash.
  const Hash32 hash = blockHash(block);
  block.Hash = Bytes(hash.begin(), hash.end());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!pending[i].evm) continue;
    eth::EvmContract evm = *pending[i].evm;
    for (auto& log : evm.Logs) log->BlockHash = hash;
    const std::string json = eth::encodeEvmData(evm);
    block.Transactions[i].Input.assign(json.begin(), json.end());
  }
  return block;
}

// The block holds the pending pool (makeBlock), or nothing when it is an
// empty one after it.
void Ledger::commitBlock(chain::Block block) {
  // Position i in the block is position i in the pool, which is how a token call's Ethereum hash
  // is found. Both of its hashes lead to the same place.
  for (std::size_t i = 0; i < block.Transactions.size(); ++i) {
    transactions_[block.Transactions[i].Hash()] = {block.Height, i};
    if (pending_[i].evm) transactions_[pending_[i].ethHash] = {block.Height, i};
  }
  if (!block.Transactions.empty()) {
    pending_.clear();
    pendingLogs_ = 0;
  }
  record(std::move(block));
  // Runs with the lock held exclusively, so the callback must not call the ledger's public
  // methods; it gets the block it needs as its argument.
  if (options_.sealed && !replaying_) options_.sealed(blocks_.back());
}

// Appends to both vectors together, so that a block's position in each equals its Height. The
// bytes and the hash are taken before the block is moved away.
void Ledger::record(chain::Block block) {
  Bytes bytes = block.Serialize();
  blockHashes_[block.Hash] = block.Height;
  blockBytes_.push_back(std::move(bytes));
  blocks_.push_back(std::move(block));
}

// Trusts no stored result: a transfer goes through its stateless checks again, and a token call is
// rebuilt from the raw Ethereum transaction in its payload. Differences from the stored record
// show when replay compares the sealed block.
Result<std::string> Ledger::replayTransaction(const chain::FinishedTransaction& tx) {
  if (tx.Type == kTxTypeTransfer) {
    QEL_TRY(checkTransfer(tx));
    return prepareTransfer(tx);
  }
  if (tx.Type == kTxTypeEvmCall) {
    auto evm = eth::DecodeEvmData(tx.Input);
    if (!evm) return evm.error();
    auto call = checkEthTransaction(evm->EthData);
    if (!call) return call.error();
    return prepareEthCall(*call);
  }
  return Error("unknown transaction type " + std::to_string(tx.Type));
}

Status Ledger::replay(std::span<const StateEntry> entries) {
  std::unique_lock lock(mutex_);
  const auto genesis = [&]() -> bool {
    if (entries.empty() || entries.front().kind != EntryKind::block) return false;
    chain::Block block;
    chain::ByteSource source(entries.front().payload);
    return block.UnmarshalCBOR(source).ok() && source.empty() && block == blocks_.front();
  };
  if (!genesis())
    return Error("state file: it was made with other settings (seed, accounts, balance or tokens)");
  // Replay needs a fresh ledger, with the genesis block alone and an empty pool, as the entries
  // count their heights from there.
  if (blocks_.size() != 1 || !pending_.empty())
    return Error("state file: the chain has moved on since its start");
  // Keeps accept from writing the entries again or sealing by itself. The loop below leaves with
  // break, not return, so that the flag is reset afterwards.
  replaying_ = true;
  Status result;
  for (std::size_t e = 1; e < entries.size() && result; ++e) {
    const std::uint64_t height = blocks_.back().Height + 1;
    const auto fail = [&](const std::string& text) {
      return Error("state file: block " + std::to_string(height) + ": " + text);
    };
    const StateEntry& entry = entries[e];
    chain::ByteSource source(entry.payload);
    if (entry.kind == EntryKind::transaction) {
      chain::FinishedTransaction tx;
      auto read = tx.UnmarshalCBOR(source);
      if (!read || !source.empty()) {
        result = fail("pending transaction " + std::to_string(pending_.size()) + " does not read");
        break;
      }
      if (auto applied = replayTransaction(tx); !applied) result = fail(applied.error().text());
      continue;
    }
    chain::Block stored;
    if (auto read = stored.UnmarshalCBOR(source); !read || !source.empty()) {
      result = fail(read ? "trailing bytes" : read.error().text());
      break;
    }
    if (stored.Height != height) {
      result = fail("height " + std::to_string(stored.Height) + " out of order");
      break;
    }
    // Skips the transactions that had entries of their own. With three pending and a block of
    // three nothing runs; a block from instant sealing finds the pool empty and runs its one
    // transaction here.
    for (std::size_t i = pending_.size(); i < stored.Transactions.size() && result; ++i) {
      if (auto applied = replayTransaction(stored.Transactions[i]); !applied)
        result = fail(applied.error().text());
    }
    if (!result) break;
    // The stored time stamp is reused, as the clock would give another block. Should the pool hold
    // more transactions than the stored block, the comparison fails too.
    chain::Block block = makeBlock(blocks_.back(), pending_, stored.Timestamp);
    if (block != stored) {
      result = fail("does not replay to the same block");
      break;
    }
    commitBlock(std::move(block));
  }
  replaying_ = false;
  return result;
}

// Copies the state and the pool, but of the blocks only the height, since later blocks are
// appended and revert can cut them off. Ids are not reused: after taking 1 to 3 and reverting to
// 1, the next is 4.
std::uint64_t Ledger::snapshot() {
  std::unique_lock lock(mutex_);
  const std::uint64_t id = nextSnapshot_++;
  snapshots_[id] = Snapshot{blocks_.back().Height, state_, pending_, pendingLogs_,
                            options_.log ? options_.log->mark() : CommitPoint{}};
  return id;
}

Result<std::uint64_t> Ledger::revert(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  const auto found = snapshots_.find(id);
  if (found == snapshots_.end()) return Error("unknown snapshot id " + std::to_string(id));
  const Snapshot& snapshot = found->second;
  // The log is rewound first; if that fails, memory is still unchanged and the revert is refused
  // as a whole.
  if (options_.log) {
    if (auto rewound = options_.log->rewind(snapshot.point); !rewound) {
      const std::string line = std::string(kNotWritten) + rewound.error().text();
      (options_.report ? options_.report : reportToStandardError)(line + " (revert refused)");
      return Error(line);
    }
  }
  const std::uint64_t height = snapshot.height;
  std::erase_if(transactions_, [&](const auto& item) { return item.second.height > height; });
  std::erase_if(blockHashes_, [&](const auto& item) { return item.second > height; });
  // Keeps heights 0 to height: going back to height 5 leaves six blocks.
  blocks_.resize(height + 1);
  blockBytes_.resize(height + 1);
  // Copied rather than moved, because this snapshot stays and can be reverted to again.
  state_ = snapshot.state;
  pending_ = snapshot.pending;
  pendingLogs_ = snapshot.pendingLogs;
  // Later snapshots may refer to blocks just cut off, so they go.
  snapshots_.erase(std::next(found), snapshots_.end());
  return height;
}

std::size_t Ledger::pendingCount() const {
  std::shared_lock lock(mutex_);
  return pending_.size();
}

std::uint64_t Ledger::height() const {
  std::shared_lock lock(mutex_);
  return blocks_.back().Height;
}

Account Ledger::account(const chain::CommonAddress& account) const {
  std::shared_lock lock(mutex_);
  return state_.account(account);
}

// Reads the pending state, so token moves accepted but not yet sealed already show.
Result<Bytes> Ledger::callContract(const EvmAddress& contract, ByteView input) const {
  std::shared_lock lock(mutex_);
  const TokenContract* token = state_.token(contract);
  if (token == nullptr) return unknownContract(contract);
  return token->call(input);
}

std::optional<Bytes> Ledger::blockAt(std::uint64_t height) const {
  std::shared_lock lock(mutex_);
  if (height >= blockBytes_.size()) return std::nullopt;
  return blockBytes_[height];
}

std::optional<Bytes> Ledger::blockWithHash(ByteView hash) const {
  std::shared_lock lock(mutex_);
  const auto found = blockHashes_.find(Bytes(hash.begin(), hash.end()));
  if (found == blockHashes_.end()) return std::nullopt;
  return blockBytes_[found->second];
}

// Looks at sealed transactions alone; findTransaction covers the pool as well.
std::optional<Bytes> Ledger::transaction(const Hash32& hash) const {
  std::shared_lock lock(mutex_);
  const auto found = transactions_.find(hash);
  if (found == transactions_.end()) return std::nullopt;
  return blocks_[found->second.height].Transactions[found->second.index].Serialize();
}

// Takes one off the pending nonce for each pool entry the account sent: a nonce of 7 with two of
// them pending gives 5.
std::uint64_t Ledger::sealedNonce(const chain::CommonAddress& account) const {
  std::shared_lock lock(mutex_);
  std::uint64_t nonce = state_.account(account).nonce;
  for (const auto& entry : pending_) {
    auto from = entry.tx.From.NewCommonAddr();
    if (from && *from == account) --nonce;
  }
  return nonce;
}

bool Ledger::hasContract(const EvmAddress& address) const {
  std::shared_lock lock(mutex_);
  return state_.token(address) != nullptr;
}

Result<std::uint64_t> Ledger::estimateGas(const EvmAddress& from, const EvmAddress& to,
                                          ByteView data) const {
  std::shared_lock lock(mutex_);
  const TokenContract* token = state_.token(to);
  if (token == nullptr) return unknownContract(to);
  // The move is worked out for its errors alone and then dropped; nothing is applied.
  if (auto move = token->prepare(from, data); !move) return move.error();
  return kTransferGas;
}

// visit runs under the shared lock, so it must not submit, mine or revert. The test against
// blocks_.size() also ends the loop when `to` is the largest 64-bit value.
void Ledger::visitBlocks(std::uint64_t from, std::uint64_t to,
                         const std::function<bool(const chain::Block&)>& visit) const {
  std::shared_lock lock(mutex_);
  for (std::uint64_t height = from; height <= to && height < blocks_.size(); ++height)
    if (!visit(blocks_[height])) return;
}

std::optional<std::uint64_t> Ledger::heightOfBlock(ByteView hash) const {
  std::shared_lock lock(mutex_);
  const auto found = blockHashes_.find(Bytes(hash.begin(), hash.end()));
  if (found == blockHashes_.end()) return std::nullopt;
  return found->second;
}

std::optional<Ledger::FoundTransaction> Ledger::findTransaction(const Hash32& hash) const {
  std::shared_lock lock(mutex_);
  if (const auto found = transactions_.find(hash); found != transactions_.end()) {
    const chain::Block& block = blocks_[found->second.height];
    return FoundTransaction{block.Transactions[found->second.index], block.Height,
                            found->second.index, block.Hash};
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& entry = pending_[i];
    // ethHash is set for token calls alone, so it is compared only when there is an EVM payload;
    // the native hash works for both kinds.
    const bool match = (entry.evm && entry.ethHash == hash) || entry.tx.Hash() == hash;
    if (!match) continue;
    FoundTransaction out{entry.tx, std::nullopt, i, {}};
    // A pooled record has no payload in its Input yet, so it is encoded into the returned copy.
    // Its logs carry the expected block number but no block hash, which makeBlock sets on sealing.
    if (entry.evm) {
      const std::string json = eth::encodeEvmData(*entry.evm);
      out.tx.Input.assign(json.begin(), json.end());
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace qel::devnode
