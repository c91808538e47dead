/*
 * Fetches transactions from the node and flattens them into API records. Both lookups await the
 * reply, convert it to chain types and return the first error they meet. They share recordOf for
 * the common fields and differ in how they fill Value and Log.
 */
#include "api/wallet/tx_lookup.hpp"

#include "api/amount/text.hpp"
#include "api/log/log.hpp"
#include "api/log/plain_line.hpp"
#include "api/wallet/tx_events.hpp"
#include "chain/block.hpp"
#include "eth/eth_signature.hpp"
#include "eth/evm_contract.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {
namespace {

constexpr std::int64_t kEvmDecimals = 18;

std::string textOrEmpty(const chain::Address& address) {
  auto text = address.String();
  return text ? std::move(text).value() : std::string();
}

// Everything but Value and Log.
TxData recordOf(const chain::FinishedTransaction& transaction) {
  TxData tx;
  tx.BlockNum = transaction.BlockNum;
  tx.FromAddr = textOrEmpty(transaction.From);
  tx.ToAddr = textOrEmpty(transaction.To);
  tx.Hash = transaction.HashToString();
  tx.TxType = std::to_string(transaction.Type);
  return tx;
}

// A payload whose EthData does not decode costs only this Value; the rest of the record and of the
// block is still reported.
std::string evmValueOf(const eth::EvmContract& payload) {
  auto ethTx = eth::DecodeEthData(payload.EthData);
  if (!ethTx) {
    printPlainLine(withValue("DecodeEthData  err", ethTx.error().text()));
    return "0";
  }
  return evmValueText(ethTx->value());
}

}  // namespace

std::string evmValueText(const BigInt& value) {
  // The exponent places the point without a division: 1500000000000000000 with exponent -18 reads
  // 1.5.
  return Decimal(value, -kEvmDecimals).toString();
}

TxData txData(const chain::FinishedTransaction& transaction) {
  TxData tx = recordOf(transaction);
  // Value is the native Amount even for an EVM payload with logs, where blockTxData gives the
  // Ethereum value.
  tx.Value = bigIntToString(transaction.Amount);
  tx.Log = transferEvents(transaction.Input);
  return tx;
}

TxData blockTxData(const chain::FinishedTransaction& transaction) {
  TxData tx = recordOf(transaction);
  // Decoded once, then used for both Value and Log.
  const auto payload = evmPayload(transaction.Input);
  // An EVM payload without logs keeps the native Amount.
  tx.Value =
      payload && !payload->Logs.empty() ? evmValueOf(*payload) : bigIntToString(transaction.Amount);
  if (payload) tx.Log = transferEvents(*payload);
  return tx;
}

boost::asio::awaitable<Result<TxData>> GetTxByHash(const node::QelClient& client,
                                                   std::string_view hash) {
  auto reply = co_await client.GetTxByHash(node::txByHashRequest(hash));
  if (!reply) co_return reply.error();
  auto transaction = node::finishedTransactionFromResponse(*reply);
  if (!transaction) co_return transaction.error();
  co_return txData(*transaction);
}

boost::asio::awaitable<Result<std::vector<TxData>>> GetTxByBlock(const node::QelClient& client,
                                                                 std::uint64_t height) {
  auto reply = co_await client.GetBlockByNum(node::blockByNumberRequest(height));
  if (!reply) co_return reply.error();
  auto block = node::blockFromResponse(*reply);
  if (!block) co_return block.error();
  std::vector<TxData> records;
  records.reserve(block->Transactions.size());  // the block's own records: bounded already
  for (const auto& transaction : block->Transactions) records.push_back(blockTxData(transaction));
  co_return records;
}

}  // namespace qel::api::wallet
