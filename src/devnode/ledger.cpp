#include "devnode/ledger.hpp"

#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>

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

Status checkGas(std::uint64_t gasLimit) {
  if (gasLimit >= kTransferGas) return okStatus();
  return Error("intrinsic gas too low: want at least 21000, got " + std::to_string(gasLimit));
}

Error unknownContract(const EvmAddress& address) {
  return Error("unknown contract " + eth::checksumAddress(address));
}

void reportToStandardError(std::string_view line) {
  writeWholeLine(stderr, line);
}

}  // namespace

Ledger::Ledger(const Genesis& genesis, LedgerOptions options)
    : options_(std::move(options)), state_(genesis.state) {
  record(genesis.block);
}

std::uint64_t Ledger::now() const {
  if (options_.clock) return options_.clock();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

Result<std::string> Ledger::submitTransfer(const chain::SignedTransaction& tx) {
  std::unique_lock lock(mutex_);
  return applyTransfer(tx);
}

Result<std::string> Ledger::submitEthCall(const EthCall& call) {
  std::unique_lock lock(mutex_);
  return applyEthCall(call);
}

Result<std::string> Ledger::applyTransfer(const chain::SignedTransaction& tx) {
  auto from = tx.From.NewCommonAddr();
  if (!from) return Error("invalid address: From: " + from.error().text());
  auto to = tx.To.NewCommonAddr();
  if (!to) return Error("invalid address: To: " + to.error().text());
  QEL_TRY(checkGas(tx.GasLimit));
  QEL_TRY(state_.checkNonce(*from, tx.Nonce));
  auto fee = ChainState::feeOf(tx.GasPrice);
  if (!fee) return fee.error();
  QEL_TRY(state_.checkFunds(*from, tx.Amount, *fee));
  state_.settle(*from, *to, tx.Amount, *fee);
  Pending pending;
  static_cast<chain::SignedTransaction&>(pending.tx) = tx;
  return accept(std::move(pending));
}

Result<std::string> Ledger::applyEthCall(const EthCall& call) {
  const eth::Transaction& tx = call.tx;
  if (!tx.to()) return Error("contract creation is not supported");
  const EvmAddress contract = *tx.to();
  TokenContract* token = state_.token(contract);
  if (token == nullptr) return unknownContract(contract);
  if (tx.value() != 0) return Error("value transfer to a token contract is not supported");
  QEL_TRY(checkGas(tx.gas()));
  if (tx.gasPrice() > std::numeric_limits<std::uint64_t>::max())
    return Error("gas price too high: " + tx.gasPrice().str());
  const auto gasPrice = tx.gasPrice().convert_to<std::uint64_t>();
  QEL_TRY(state_.checkNonce(call.sender, tx.nonce()));
  auto fee = ChainState::feeOf(gasPrice);
  if (!fee) return fee.error();
  QEL_TRY(state_.checkFunds(call.sender, 0, *fee));
  auto log = token->transact(call.sender, tx.data());
  if (!log) return log.error();
  state_.settle(call.sender, call.sender, 0, *fee);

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
  log->TxHash = call.hash;
  evm.Logs.push_back(std::move(*log));
  pending.evm = std::move(evm);
  pending.ethHash = call.hash;
  return accept(std::move(pending));
}

Result<std::string> Ledger::accept(Pending pending) {
  const std::uint64_t height = blocks_.back().Height + 1;
  pending.tx.GasUsed = kTransferGas;
  pending.tx.BlockNum = height;
  if (pending.evm) {
    for (auto& log : pending.evm->Logs) {
      log->BlockNumber = height;
      log->TxIndex = pending_.size();
      log->Index = pendingLogs_++;
    }
  }
  std::string hash = pending.tx.HashToString();
  pending_.push_back(std::move(pending));
  // A full block is sealed at once, also between block times: the block
  // gas limit bounds the size of a block's CBOR (about 1428 transfers).
  const bool full = pending_.size() * kTransferGas + kTransferGas > kBlockGasLimit;
  if (!replaying_ && (options_.instantBlocks || full)) seal(now());
  return hash;
}

void Ledger::sealBlock() {
  std::unique_lock lock(mutex_);
  seal(now());
}

bool Ledger::sealPending() {
  std::unique_lock lock(mutex_);
  if (pending_.empty()) return false;
  seal(now());
  return true;
}

const chain::Block& Ledger::seal(std::uint64_t timestamp) {
  const chain::Block& tip = blocks_.back();
  chain::Block block;
  block.Height = tip.Height + 1;
  block.PrevHash = tip.Hash;
  block.Timestamp = timestamp;
  block.Miner = chain::ZeroAddress;
  block.GasLimit = kBlockGasLimit;
  for (const auto& pending : pending_) {
    block.GasUsed += pending.tx.GasUsed;
    block.Transactions.push_back(pending.tx);
  }
  const Hash32 hash = blockHash(block);
  block.Hash = Bytes(hash.begin(), hash.end());
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    auto& evm = pending_[i].evm;
    if (!evm) continue;
    for (auto& log : evm->Logs) log->BlockHash = hash;
    const std::string json = eth::encodeEvmData(*evm);
    block.Transactions[i].Input.assign(json.begin(), json.end());
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    transactions_[block.Transactions[i].Hash()] = {block.Height, i};
    if (pending_[i].evm) transactions_[pending_[i].ethHash] = {block.Height, i};
  }
  pending_.clear();
  pendingLogs_ = 0;
  record(std::move(block));
  if (options_.persist) {
    if (auto written = options_.persist(image_); !written) {
      const std::string line = "state file not written: " + written.error().text();
      (options_.report ? options_.report : reportToStandardError)(line);
    }
  }
  if (options_.sealed) options_.sealed(blocks_.back());
  return blocks_.back();
}

void Ledger::record(chain::Block block) {
  Bytes bytes = block.Serialize();
  image_.insert(image_.end(), bytes.begin(), bytes.end());
  blockHashes_[block.Hash] = block.Height;
  blockBytes_.push_back(std::move(bytes));
  blocks_.push_back(std::move(block));
}

Status Ledger::replay(std::span<const chain::Block> blocks) {
  std::unique_lock lock(mutex_);
  if (blocks.empty() || blocks.front() != blocks_.front())
    return Error("state file: it was made with other settings (seed, accounts, balance or tokens)");
  if (blocks_.size() != 1 || !pending_.empty())
    return Error("state file: the chain has moved on since its start");
  const auto saved = std::move(options_.persist);
  const auto sealed = std::move(options_.sealed);
  options_.persist = nullptr;
  options_.sealed = nullptr;
  replaying_ = true;
  Status result;
  for (std::size_t i = 1; i < blocks.size() && result; ++i) {
    const chain::Block& stored = blocks[i];
    const auto fail = [&](const std::string& text) {
      return Error("state file: block " + std::to_string(i) + ": " + text);
    };
    if (stored.Height != i) {
      result = fail("height " + std::to_string(stored.Height) + " out of order");
      break;
    }
    for (const auto& tx : stored.Transactions) {
      Result<std::string> applied = Error("unknown transaction type " + std::to_string(tx.Type));
      if (tx.Type == kTxTypeTransfer) {
        if (auto checked = checkTransfer(tx); !checked)
          applied = checked.error();
        else
          applied = applyTransfer(tx);
      } else if (tx.Type == kTxTypeEvmCall) {
        auto evm = eth::DecodeEvmData(tx.Input);
        auto call = evm ? checkEthTransaction(evm->EthData) : Result<EthCall>(evm.error());
        applied = call ? applyEthCall(*call) : Result<std::string>(call.error());
      }
      if (!applied) {
        result = fail(applied.error().text());
        break;
      }
    }
    if (!result) break;
    if (seal(stored.Timestamp) != stored) result = fail("does not replay to the same block");
  }
  options_.persist = saved;
  options_.sealed = sealed;
  replaying_ = false;
  return result;
}

std::uint64_t Ledger::height() const {
  std::shared_lock lock(mutex_);
  return blocks_.back().Height;
}

Account Ledger::account(const chain::CommonAddress& account) const {
  std::shared_lock lock(mutex_);
  return state_.account(account);
}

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

std::optional<Bytes> Ledger::transaction(const Hash32& hash) const {
  std::shared_lock lock(mutex_);
  const auto found = transactions_.find(hash);
  if (found == transactions_.end()) return std::nullopt;
  return blocks_[found->second.height].Transactions[found->second.index].Serialize();
}

Bytes Ledger::image() const {
  std::shared_lock lock(mutex_);
  return image_;
}

}  // namespace qel::devnode
