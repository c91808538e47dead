#pragma once
// The development chain itself: the world state, the blocks and the index
// of transaction hashes, behind one lock. Submissions take the lock alone;
// queries share it, so every reader sees a whole block or none of it.
//
// A submission has passed the stateless checks (native_check.hpp,
// eth_check.hpp); the ledger checks what needs the state: the sender's
// nonce, its balance for amount and fee (gas price * 21000 units, burnt),
// gas limit, and for token calls the contract and its own rules. These
// checks run against the pending state: an accepted transaction counts at
// once for the next nonce and the balances, and shows in lookups once its
// block is sealed: at once with instant blocks, else when mined (mine, the
// block timer), or as soon as the block is full (the block gas limit,
// 30000000, holds 1428 transfers of 21000 gas).
//
// Durability: with a state log every change is written through it before
// it takes effect and before it is acknowledged: a sealed block as a block
// entry, a transaction accepted into the pending pool as a transaction
// entry, a revert as a rewind. When the write fails the change is refused
// and nothing of it stays.
//
// Transactions of a block, in the order accepted:
//   native transfer: Type 0, the SignedTransaction as sent
//   token call:      Type 1, From and To the protocol 0 addresses of sender
//                    and contract, Amount 0, the Ethereum nonce, gas limit
//                    and gas price, the Ethereum signature [R, S, recovery
//                    id] as a type 0 signature, and an Input holding the
//                    EVM payload with the raw transaction and its logs.
// Both use 21000 gas. The Ethereum hash of a token call finds it as well.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/block.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "devnode/chain_state.hpp"
#include "devnode/eth_check.hpp"
#include "devnode/genesis.hpp"
#include "devnode/state_log.hpp"
#include "eth/evm_contract.hpp"

namespace qel::devnode {

inline constexpr std::uint8_t kTxTypeTransfer = 0;
inline constexpr std::uint8_t kTxTypeEvmCall = 1;

// Every refusal of a change whose write failed begins with this text.
inline constexpr std::string_view kNotWritten = "state file not written: ";

struct LedgerOptions {
  // Seal a block for every accepted transaction; else only when mined.
  bool instantBlocks = true;
  // Block time stamps, seconds since 1970; the system clock when empty.
  std::function<std::uint64_t()> clock;
  // Where changes are written before they take effect; none: memory only.
  // Must outlive the ledger.
  StateLog* log = nullptr;
  // After every sealed block, under the lock.
  std::function<void(const chain::Block& block)> sealed;
  // Problems worth a line (a failed write); standard error when empty.
  std::function<void(std::string_view line)> report;
};

// At most this many blocks per mine call.
inline constexpr std::uint64_t kMaxMineBlocks = 1000;

class Ledger {
 public:
  Ledger(const Genesis& genesis, LedgerOptions options);
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Gives HashToString of the transaction. Errors: "intrinsic gas too low:
  // want at least 21000, got <n>", the nonce, fee and funds errors of
  // ChainState, kNotWritten and the log's text.
  Result<std::string> submitTransfer(const chain::SignedTransaction& tx);

  // Gives HashToString of its native record. Errors: "contract creation is
  // not supported", "unknown contract 0x<address>", "value transfer to a
  // token contract is not supported", the gas errors, the nonce, fee and
  // funds errors, the contract's errors ("insufficient token balance: ..."),
  // kNotWritten and the log's text.
  Result<std::string> submitEthCall(const EthCall& call);

  // Seals the pending pool into the next block, then count - 1 empty
  // blocks, in one write; gives the height after them. Errors "blocks must
  // be 1 to 1000", kNotWritten and the log's text (then nothing is sealed).
  Result<std::uint64_t> mine(std::uint64_t count = 1);
  // Seals a block only when something is pending; whether it did.
  bool sealPending();

  // Runs the entries of a state file again over the genesis state: the
  // first must be the genesis block; a transaction entry is accepted into
  // the pending pool again (all checks included); a block entry's
  // transactions after those pending run too, and the block must come out
  // the same with its time stamp. Error "state file: ..." naming the block;
  // the ledger is then unusable. Neither writes nor reports blocks.
  Status replay(std::span<const StateEntry> entries);

  // The whole chain state as it is now (accounts, token balances, blocks,
  // pending pool): an id, counting from 1.
  std::uint64_t snapshot();
  // Back to snapshot `id`, written like any change; the snapshots taken
  // after it are dropped, `id` itself stays. Gives the height. Errors
  // "unknown snapshot id <id>", kNotWritten and the log's text.
  Result<std::uint64_t> revert(std::uint64_t id);

  std::uint64_t height() const;
  std::size_t pendingCount() const;
  Account account(const chain::CommonAddress& account) const;
  // A read-only token call. Errors "unknown contract 0x<address>" and the
  // contract's.
  Result<Bytes> callContract(const EvmAddress& contract, ByteView input) const;
  // CBOR of a block, or none.
  std::optional<Bytes> blockAt(std::uint64_t height) const;
  std::optional<Bytes> blockWithHash(ByteView hash) const;
  // CBOR of a sealed FinishedTransaction found by its HashToString value or
  // Ethereum hash, or none.
  std::optional<Bytes> transaction(const Hash32& hash) const;

  // The queries of the Ethereum face.
  // The next nonce with only sealed blocks counted (account() counts the
  // pending pool as well).
  std::uint64_t sealedNonce(const chain::CommonAddress& account) const;
  bool hasContract(const EvmAddress& address) const;
  // The gas an Ethereum call from `from` to `to` would use: the checks of
  // the contract (unknown contract, bad call data, token balance) without
  // nonce or fee. Errors those of submitEthCall's contract part.
  Result<std::uint64_t> estimateGas(const EvmAddress& from, const EvmAddress& to,
                                    ByteView data) const;
  // Sealed blocks from `from` to `to` (both included, clipped to the chain)
  // in order, under the lock, until `visit` gives false.
  void visitBlocks(std::uint64_t from, std::uint64_t to,
                   const std::function<bool(const chain::Block&)>& visit) const;
  std::optional<std::uint64_t> heightOfBlock(ByteView hash) const;
  // A transaction by its HashToString value or Ethereum hash, sealed or
  // pending. A token call's Input holds its EVM payload either way.
  struct FoundTransaction {
    chain::FinishedTransaction tx;
    std::optional<std::uint64_t> height;  // none while pending
    std::size_t index = 0;                // in its block or the pending pool
    Bytes blockHash;
  };
  std::optional<FoundTransaction> findTransaction(const Hash32& hash) const;

 private:
  struct Pending {
    chain::FinishedTransaction tx;
    std::optional<eth::EvmContract> evm;
    Hash32 ethHash{};
  };
  // What an accepted transaction does to the state.
  struct Effect {
    chain::CommonAddress from{}, to{};
    std::uint64_t amount = 0, fee = 0;
    std::optional<TokenContract::Move> token;
  };
  struct Location {
    std::uint64_t height = 0;
    std::size_t index = 0;
  };
  struct Snapshot {
    std::uint64_t height = 0;
    ChainState state;
    std::vector<Pending> pending;
    std::size_t pendingLogs = 0;
    CommitPoint point;
  };

  Result<std::string> prepareTransfer(const chain::SignedTransaction& tx);
  Result<std::string> prepareEthCall(const EthCall& call);
  Result<std::string> accept(Pending pending, const Effect& effect);
  Result<std::string> replayTransaction(const chain::FinishedTransaction& tx);
  chain::Block makeBlock(const chain::Block& tip, std::span<const Pending> pending,
                         std::uint64_t timestamp) const;
  void commitBlock(chain::Block block);
  Status write(std::span<const StateEntry> entries);
  void record(chain::Block block);
  std::uint64_t now() const;

  LedgerOptions options_;
  mutable std::shared_mutex mutex_;
  ChainState state_;
  std::vector<chain::Block> blocks_;
  std::vector<Bytes> blockBytes_;
  std::map<Hash32, Location> transactions_;
  std::map<Bytes, std::uint64_t> blockHashes_;
  std::vector<Pending> pending_;
  std::size_t pendingLogs_ = 0;
  std::map<std::uint64_t, Snapshot> snapshots_;
  std::uint64_t nextSnapshot_ = 1;
  bool replaying_ = false;  // blocks are sealed as the state file has them
};

}  // namespace qel::devnode
