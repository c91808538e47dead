#pragma once
// A transaction submitted twice: the second submission is refused for its
// nonce (the first one used it up). When the node holds this very
// transaction, the first submission went through and its hash is the
// answer, so that a caller may safely send again after a lost reply.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string_view>

#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// The node refused a submission and named its nonce as the reason.
bool refusedForNonce(const Error& error);

// The transaction the node holds under this hash text, if it answers one.
boost::asio::awaitable<std::optional<chain::FinishedTransaction>> heldTransaction(
    const node::QelClient& client, std::string_view hashText);

}  // namespace qel::api::wallet
