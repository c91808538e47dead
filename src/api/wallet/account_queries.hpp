#pragma once
// The four read-only queries, one node call each. They never fail: a node
// failure gives a zero value, and the two balance queries log it at error
// level ("GetUseBalance err=" and the error text; "GetTokenBalance err="
// and "false"). The texts go to the node exactly as the caller sent them.
// Each must be co_awaited at once: the texts must live until it ends.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "api/amount/decimal.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// The available balance as its balance text (api/amount/text.hpp).
boost::asio::awaitable<Decimal> GetUseBalance(const node::QelClient& client,
                                              std::string_view address);

// The text without a leading "0x" when it is longer than 2 characters.
std::string Check0x(std::string_view address);

// The balanceOf(address) call data: "0x70a08231", 24 zero digits, the
// holder's digits (Check0x, not validated).
std::string balanceOfCallData(std::string_view holder);

// The token balance: the node runs balanceOf with origin the address as
// sent, contractaddress the contract, value empty; its result (bare hex
// digits) shifted `dec` places right. A `dec` outside 0..255 (the ERC-20
// range) gives 0, so that the text stays short.
boost::asio::awaitable<Decimal> GetToken2Balance(const node::QelClient& client,
                                                 std::string_view address,
                                                 std::string_view contract, std::int64_t dec);

// The nonce the node reports; 0 when the call fails.
boost::asio::awaitable<std::uint64_t> GetNonce(const node::QelClient& client,
                                               std::string_view address);

// The chain height; 0 when the call fails.
boost::asio::awaitable<std::uint64_t> GetMaxBlock(const node::QelClient& client);

}  // namespace qel::api::wallet
