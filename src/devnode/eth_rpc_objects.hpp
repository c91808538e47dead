#pragma once
// The node's records as the Ethereum JSON-RPC interface shows them:
// transactions, receipts, logs and blocks as JSON objects of "0x" texts.
//
// A token call is shown as the Ethereum transaction it carries (its hash,
// nonce, gas, call data and signature) with the logs it emitted. A native
// transfer is shown with the EVM addresses of its sender and recipient
// (NewCommonAddr), its amount in wei, no input and a zero signature: it is
// signed in the chain's own way, which Ethereum tools cannot check. Amounts
// are wei with one Qel 10^18 wei (a native unit is 10^7 wei); gas prices
// and fees are native units, as the node charges them.
//
// Blocks keep no state, transaction or receipt roots, and no base fee (the
// chain charges a fixed gas price): those roots are zero and the base fee
// is left out, so that tools send legacy transactions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chain/block.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "devnode/json_value.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"
#include "eth/evm_log.hpp"

namespace qel::devnode {

inline constexpr std::uint64_t kWeiPerUnit = 10'000'000;  // 10^18 / 10^11

struct EthTransactionView {
  Hash32 hash{};  // the Ethereum hash of a token call, Hash() of a transfer
  eth::EvmAddress from{};
  std::optional<eth::EvmAddress> to;
  std::uint64_t nonce = 0;
  std::uint64_t gas = 0;
  std::uint64_t gasUsed = 0;
  eth::BigInt gasPrice;
  eth::BigInt value;  // wei
  Bytes input;
  eth::BigInt v, r, s;
  bool status = true;
  std::vector<eth::EvmLog> logs;
};

// Errors those of the payload and transaction readers (a record this node
// did not write).
Result<EthTransactionView> ethViewOf(const chain::FinishedTransaction& tx);
// The view's hash, or Hash() when the record does not read.
Hash32 ethHashOf(const chain::FinishedTransaction& tx);

// Where a sealed transaction stands.
struct TxPlace {
  std::uint64_t height = 0;
  std::uint64_t index = 0;
  Hash32 blockHash{};
};

std::string quantityText(const eth::BigInt& value);
std::string hashText(const Hash32& hash);
// 32 bytes of a block hash field (a shorter one, as the genesis parent,
// left-padded with zeros).
Hash32 blockHashOf(const Bytes& bytes);

// The 2048-bit filter of the logs' addresses and topics.
Bytes logsBloom(const std::vector<eth::EvmLog>& logs);

JsonValue transactionObject(const EthTransactionView& tx, const std::optional<TxPlace>& place);
JsonValue receiptObject(const EthTransactionView& tx, const TxPlace& place,
                        std::uint64_t cumulativeGasUsed);
JsonValue logObject(const eth::EvmLog& log);
JsonValue blockObject(const chain::Block& block, bool fullTransactions);

}  // namespace qel::devnode
