#pragma once
// The node's Ethereum face: JSON-RPC 2.0 bodies answered from the same
// ledger as the Greeter rpcs, so that both faces always agree.
//
//   eth_chainId  net_version  web3_clientVersion  eth_blockNumber
//   eth_getBalance  eth_getTransactionCount  eth_gasPrice  eth_estimateGas
//   eth_call  eth_getCode  eth_sendRawTransaction  eth_getTransactionByHash
//   eth_getTransactionReceipt  eth_getBlockByNumber  eth_getBlockByHash
//   eth_getLogs  eth_accounts  eth_syncing
//
// The node keeps no history of the state: balances, calls and code read the
// newest state, the pending pool counted, whatever block they name (a block
// beyond the chain is refused); eth_getTransactionCount tells sealed
// ("latest") from pending nonces. A raw transaction takes the checks and
// path of SendEthSignedRawTransaction: a token call in a legacy EIP-155
// transaction for chain id 2559. It shows in lookups at once and has a
// receipt once its block is sealed. Refusals are error -32000 with the
// node's text; eth_getLogs covers at most kMaxLogBlocks blocks and gives at
// most kMaxLogs logs. In a batch the raw transactions are made first, then
// the other requests, so that their reads see them; the replies keep the
// requests' order. Once a batch's replies pass kMaxBatchReplyBytes, the
// requests after that are answered with an error instead of being made.
// Objects: eth_rpc_objects.hpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devnode/eth_rpc_message.hpp"
#include "devnode/eth_rpc_params.hpp"
#include "devnode/ledger.hpp"

namespace qel::devnode {

inline constexpr std::uint64_t kMaxLogBlocks = 10'000;
inline constexpr std::size_t kMaxLogs = 10'000;
inline constexpr std::size_t kMaxBatchReplyBytes = 16 * 1024 * 1024;
// What eth_gasPrice answers: the native units per gas that the wallet API
// pays for its transfers.
inline constexpr std::uint64_t kSuggestedGasPrice = 21000;

class EthRpc {
 public:
  // The ledger must outlive the face. `version` goes into
  // web3_clientVersion ("qel-devnode/<version>").
  EthRpc(Ledger& ledger, std::string version) : ledger_(ledger), version_(std::move(version)) {}

  // The reply body to a request body; empty when nothing is to be answered
  // (notifications only). Any thread.
  std::string handle(std::string_view body) const;

  // What one request's method gives.
  struct Answer {
    JsonValue result;
    std::optional<EthRpcError> error;
  };
  Answer call(std::string_view method, const JsonValue& params) const;

 private:
  Answer blockNumber(const EthRpcParams& params) const;
  Answer getBalance(const EthRpcParams& params) const;
  Answer getTransactionCount(const EthRpcParams& params) const;
  Answer estimateGas(const EthRpcParams& params) const;
  Answer ethCall(const EthRpcParams& params) const;
  Answer getCode(const EthRpcParams& params) const;
  Answer sendRawTransaction(const EthRpcParams& params) const;
  Answer getTransactionByHash(const EthRpcParams& params) const;
  Answer getTransactionReceipt(const EthRpcParams& params) const;
  Answer getBlockByNumber(const EthRpcParams& params) const;
  Answer getBlockByHash(const EthRpcParams& params) const;
  Answer getLogs(const EthRpcParams& params) const;
  // Error "block <n> not found: the chain height is <h>" for a number
  // beyond the chain.
  Status checkBlock(const BlockTag& tag) const;
  std::uint64_t heightOf(const BlockTag& tag) const;
  Answer blockAt(std::uint64_t height, bool fullTransactions) const;

  Ledger& ledger_;
  std::string version_;
};

}  // namespace qel::devnode
