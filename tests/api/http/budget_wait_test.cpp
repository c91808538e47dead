/*
 * Checks the three ways a wait for reply budget can end: room is released, the bound runs out, or
 * a stop is requested. Each test holds 900 of 1,000, so the 500 asked for cannot fit at first, and
 * waitWhile() runs the wait beside a timer that steps in. The elapsed time then shows which event
 * ended the wait.
 */
#include "api/http/budget_wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>

// <utility> first: Boost 1.74's coroutine support needs it.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

namespace qel::api {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for a charge of 500 in a budget of 1,000 of which 900 are held;
// `during` runs 30 ms into the wait.
struct Waited {
  bool charged;
  Clock::duration took;
};

// The stop source and the held charge belong to the caller, so a test can inspect the budget
// afterwards.
template <class During>
Waited waitWhile(ReplyCharge& held, ReplyBudget& budget, std::stop_source& stop,
                 std::chrono::milliseconds bound, During during) {
  boost::asio::io_context io;
  boost::asio::steady_timer later(io, 30ms);
  later.async_wait([&](const boost::system::error_code&) { during(held, stop); });
  const auto started = Clock::now();
  auto charge =
      boost::asio::co_spawn(io,
                            chargeWhenRoom(
                                budget, [] { return std::size_t{500}; }, stop.get_token(), bound),
                            boost::asio::use_future);
  // Runs the timer and the coroutine on this thread and returns when both are done, so get() below
  // finds its result ready.
  io.run();
  // A charge that was granted lives only until this function returns, which is why the first test
  // finds the budget empty.
  const ReplyCharge got = charge.get();
  return {got.charged(), Clock::now() - started};
}

TEST(BudgetWait, ARequestWaitsForRoomAndGetsItWhenReleased) {
  ReplyBudget budget(1000);
  ReplyCharge held(budget, 900);
  std::stop_source stop;
  const Waited waited =
      waitWhile(held, budget, stop, 5s,
                [](ReplyCharge& charge, std::stop_source&) { charge = ReplyCharge(); });
  EXPECT_TRUE(waited.charged);
  EXPECT_LT(waited.took, 2s) << "it waited for the bound instead of the release";
  EXPECT_EQ(budget.inUse(), 0u) << "the charge was released with the reply";
}

TEST(BudgetWait, WithoutRoomWithinTheBoundTheRequestIsRefused) {
  ReplyBudget budget(1000);
  ReplyCharge held(budget, 900);
  std::stop_source stop;
  const Waited waited =
      waitWhile(held, budget, stop, 100ms, [](ReplyCharge&, std::stop_source&) {});
  EXPECT_FALSE(waited.charged);
  EXPECT_GE(waited.took, 100ms);
  // Only the 900 held from the start remain: the refused request left nothing charged.
  EXPECT_EQ(budget.inUse(), 900u);
}

TEST(BudgetWait, ARequestWhoseClientWentStopsWaiting) {
  ReplyBudget budget(1000);
  ReplyCharge held(budget, 900);
  std::stop_source stop;
  const Waited waited = waitWhile(held, budget, stop, 5s,
                                  [](ReplyCharge&, std::stop_source& s) { s.request_stop(); });
  EXPECT_FALSE(waited.charged);
  // Well below the bound of 5 s, so the stop ended the wait and not the timeout.
  EXPECT_LT(waited.took, 2s);
}

}  // namespace
}  // namespace qel::api
