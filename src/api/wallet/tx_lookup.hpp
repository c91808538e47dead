#pragma once
// The lookups: one transaction by its hash, every transaction of a block,
// as TxData records with their Transfer events.
//
// A sender or receiver Address without a text form (raw bytes of neither
// protocol, which the CBOR reader accepts) leaves its FromAddr or ToAddr
// empty; the rest of the record is reported as usual.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/amount/decimal.hpp"
#include "api/wallet/tx_data.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// The record with Value the native amount text of Amount (bigIntToString)
// and Log the Transfer events of its Input.
TxData txData(const chain::FinishedTransaction& transaction);

// The record as the block listing reports it: for an EVM payload with a
// non-empty log list, Value is the Ethereum transaction's value in units of
// 10^18 (evmValueText), or "0" when its EthData does not decode, which
// also writes "DecodeEthData  err", a blank and the error text to standard
// output. Otherwise as txData.
TxData blockTxData(const chain::FinishedTransaction& transaction);

// value / 10^18 as plain decimal text: 1.5e18 gives "1.5", 1 gives
// "0.000000000000000001", 0 gives "0".
std::string evmValueText(const BigInt& value);

// GetTxByHash of the node, then the record of its data. Errors: the call's,
// the record reader's (an empty data included). The hash text must live
// until the call has ended (co_await it at once).
boost::asio::awaitable<Result<TxData>> GetTxByHash(const node::QelClient& client,
                                                   std::string_view hash);

// GetBlockByNum of the node, then one blockTxData per transaction, in
// block order (none for an empty block). Errors: the call's, the block
// reader's.
boost::asio::awaitable<Result<std::vector<TxData>>> GetTxByBlock(const node::QelClient& client,
                                                                 std::uint64_t height);

}  // namespace qel::api::wallet
