/*
 * Builds one node request per query, awaits it and converts the reply to a plain value. Native
 * balances pass through balanceValue; token balances go out as contract call data and come back as
 * a hex integer that is then scaled. The functions keep no state between calls.
 */
#include "api/wallet/account_queries.hpp"

#include "api/amount/text.hpp"
#include "api/amount/token.hpp"
#include "api/log/log.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {

boost::asio::awaitable<Decimal> GetUseBalance(const node::QelClient& client,
                                              std::string_view address) {
  auto reply = co_await client.GetAvailableBalance(node::availableBalanceRequest(address));
  if (!reply) {
    QEL_LOG(Error, withValue("GetUseBalance err=", reply.error().text()));
    co_return Decimal();
  }
  co_return balanceValue(reply->availablebalance());
}

std::string Check0x(std::string_view address) {
  // Strips one prefix at most: "0xab" gives "ab", "0x0xab" gives "0xab", and a bare "0x" stays.
  if (address.size() > 2 && address.starts_with("0x")) address.remove_prefix(2);
  return std::string(address);
}

std::string balanceOfCallData(std::string_view holder) {
  // The zeros pad a 20-byte address to the 32-byte ABI word, so a holder of 40 digits makes 10 +
  // 24 + 40 = 74 characters.
  return "0x70a08231000000000000000000000000" + Check0x(holder);
}

boost::asio::awaitable<Decimal> GetToken2Balance(const node::QelClient& client,
                                                 std::string_view address,
                                                 std::string_view contract, std::int64_t dec) {
  auto reply = co_await client.CallSmartContract(
      node::contractCallRequest(address, contract, balanceOfCallData(address)));
  // A failed call counts as an empty reply, whose result does not read.
  const auto count = parseHexInteger(reply ? reply->result() : std::string());
  if (!count) {
    QEL_LOG(Error, withValue("GetTokenBalance err=", "false"));
    co_return Decimal();
  }
  // Tested after the result is read, so a failed call is logged whatever `dec` is, while a bad
  // `dec` alone gives 0 without a log line.
  if (dec < 0 || dec > kMaxTokenDecimals) co_return Decimal();
  // A count of 1500000000000000000 with `dec` 18 gives 1.5.
  co_return tokenBalanceValue(*count, dec);
}

boost::asio::awaitable<std::uint64_t> GetNonce(const node::QelClient& client,
                                               std::string_view address) {
  auto reply = co_await client.GetAddressNonceAt(node::nonceRequest(address));
  co_return reply ? reply->nonce() : 0;
}

boost::asio::awaitable<std::uint64_t> GetMaxBlock(const node::QelClient& client) {
  auto reply = co_await client.GetMaxBlockHeight(message::req_max_blockHeight());
  co_return reply ? reply->max_height() : 0;
}

}  // namespace qel::api::wallet
