#pragma once
// A request's charge to the reply budget (api/http/reply_budget.hpp), taken
// when it fits, or once enough room has been released within a short wait.
// The request waits as a suspended coroutine (no thread waits for it) and
// tries again after pauses that grow from a few milliseconds, so that a
// burst of requests is served one after the other as replies go out, while
// a crowd that waits on a budget held by readers that do not read costs
// a few wake-ups a second each.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>

// <utility> first: Boost 1.74's coroutine support needs it.
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "api/http/reply_budget.hpp"

namespace qel::api {

// How long a request waits for room before it is answered 503.
inline constexpr std::chrono::milliseconds kReplyBudgetWait{1000};

// The charge of `bytes()` (asked again at each try, as it may change
// meanwhile); empty when it did not fit within `bound`, or when `stop` was
// requested (the request's client went) while it waited.
boost::asio::awaitable<ReplyCharge> chargeWhenRoom(
    ReplyBudget& budget, std::function<std::size_t()> bytes, std::stop_token stop,
    std::chrono::milliseconds bound = kReplyBudgetWait);

}  // namespace qel::api
