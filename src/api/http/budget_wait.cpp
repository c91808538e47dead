/*
 * Retries a charge to the reply budget until it fits, time runs out or a stop is requested,
 * suspending on a timer between tries.
 */
#include "api/http/budget_wait.hpp"

#include <algorithm>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qel::api {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kFirstPause{2};
constexpr std::chrono::milliseconds kLongestPause{100};

}  // namespace

asio::awaitable<ReplyCharge> chargeWhenRoom(ReplyBudget& budget, std::function<std::size_t()> bytes,
                                            std::stop_token stop, std::chrono::milliseconds bound) {
  ReplyCharge charge(budget, bytes());
  // A bound of zero or less means a single try, whose charge is returned even if empty.
  if (charge.charged() || bound.count() <= 0) co_return charge;
  const auto deadline = asio::steady_timer::clock_type::now() + bound;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Pauses run 2, 4, 8, 16, 32, 64 and then 100 ms.
  for (auto pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    const auto now = asio::steady_timer::clock_type::now();
    // A stop does not cut a pause short; it is noticed here, at most one pause later.
    if (now >= deadline || stop.stop_requested()) co_return ReplyCharge();
    // The last pause ends at the deadline, so one final try is made there.
    timer.expires_at(std::min(deadline, now + pause));
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    charge = ReplyCharge(budget, bytes());
    if (charge.charged()) co_return charge;
  }
}

}  // namespace qel::api
