#pragma once
// The development chain itself: the world state, the blocks and the index
// of transaction hashes, behind one lock. Submissions take the lock alone;
// queries share it, so every reader sees a whole block or none of it.
//
// A submission has passed the stateless checks (native_check.hpp,
// eth_check.hpp); the ledger checks what needs the state: the sender's
// nonce, its balance for amount and fee (gas price * 21000 units, burnt),
// gas limit, and for token calls the contract and its own rules. It is
// applied at once, so the next nonce and the balances count it; it shows in
// lookups once its block is sealed: at once with instant blocks, else at
// the next sealBlock, or as soon as the block is full (the block gas limit,
// 30000000, holds 1428 transfers of 21000 gas).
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
#include "eth/evm_contract.hpp"

namespace qel::devnode {

inline constexpr std::uint8_t kTxTypeTransfer = 0;
inline constexpr std::uint8_t kTxTypeEvmCall = 1;

struct LedgerOptions {
  // Seal a block for every accepted transaction; else only in sealBlock.
  bool instantBlocks = true;
  // Block time stamps, seconds since 1970; the system clock when empty.
  std::function<std::uint64_t()> clock;
  // Runs under the lock after every sealed block with the CBOR of all
  // blocks, genesis first (the state file's content). A failure is passed
  // to `report`; the chain goes on and the next block writes everything.
  std::function<Status(ByteView image)> persist;
  // After every sealed block, under the lock.
  std::function<void(const chain::Block& block)> sealed;
  // Problems worth a line (a failed persist); standard error when empty.
  std::function<void(std::string_view line)> report;
};

class Ledger {
 public:
  Ledger(const Genesis& genesis, LedgerOptions options);
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Gives HashToString of the transaction. Errors: "intrinsic gas too low:
  // want at least 21000, got <n>", the nonce, fee and funds errors of
  // ChainState.
  Result<std::string> submitTransfer(const chain::SignedTransaction& tx);

  // Gives HashToString of its native record. Errors: "contract creation is
  // not supported", "unknown contract 0x<address>", "value transfer to a
  // token contract is not supported", the gas errors, the nonce, fee and
  // funds errors, the contract's errors ("insufficient token balance: ...").
  Result<std::string> submitEthCall(const EthCall& call);

  // Seals what is pending into the next block, even when nothing is.
  void sealBlock();
  // Seals a block only when something is pending (at shutdown); whether it did.
  bool sealPending();

  // Runs the blocks of a state file again over the genesis state: the first
  // must be the genesis block, every other one must come out the same when
  // its transactions run again (all checks included) with its time stamp.
  // Error "state file: ..." naming the block; the ledger is then unusable.
  Status replay(std::span<const chain::Block> blocks);

  std::uint64_t height() const;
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
  // What persist receives.
  Bytes image() const;

 private:
  struct Pending {
    chain::FinishedTransaction tx;
    std::optional<eth::EvmContract> evm;
    Hash32 ethHash{};
  };
  struct Location {
    std::uint64_t height = 0;
    std::size_t index = 0;
  };

  Result<std::string> applyTransfer(const chain::SignedTransaction& tx);
  Result<std::string> applyEthCall(const EthCall& call);
  Result<std::string> accept(Pending pending);
  const chain::Block& seal(std::uint64_t timestamp);
  void record(chain::Block block);
  std::uint64_t now() const;

  LedgerOptions options_;
  mutable std::shared_mutex mutex_;
  ChainState state_;
  std::vector<chain::Block> blocks_;
  std::vector<Bytes> blockBytes_;
  Bytes image_;
  std::map<Hash32, Location> transactions_;
  std::map<Bytes, std::uint64_t> blockHashes_;
  std::vector<Pending> pending_;
  std::size_t pendingLogs_ = 0;
  bool replaying_ = false;  // blocks are sealed as the state file has them
};

}  // namespace qel::devnode
