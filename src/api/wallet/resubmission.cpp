/*
 * Lets a submit call tell a repeated submission from a real nonce error, first by the refusal's
 * text and then by asking the node for the record.
 */
#include "api/wallet/resubmission.hpp"

#include <string>

#include "node/conversions.hpp"

namespace qel::api::wallet {

bool refusedForNonce(const Error& error) {
  // Only the node's refusal says "nonce"; a transport failure never does.
  return error.text().find("nonce") != std::string::npos;
}

boost::asio::awaitable<std::optional<chain::FinishedTransaction>> heldTransaction(
    const node::QelClient& client, std::string_view hashText) {
  auto reply = co_await client.GetTxByHash(node::txByHashRequest(hashText));
  // A failed call and, below, an unreadable record both count as not held.
  if (!reply) co_return std::nullopt;
  auto transaction = node::finishedTransactionFromResponse(*reply);
  if (!transaction) co_return std::nullopt;
  co_return std::move(transaction).value();
}

}  // namespace qel::api::wallet
