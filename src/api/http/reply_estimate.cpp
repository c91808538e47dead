/*
 * Tracks a route's largest request in two slots, the current minute and an earlier one. Both bytes
 * and observe first call turnTo, so the slots move on only when the route is used.
 */
#include "api/http/reply_estimate.hpp"

#include <algorithm>

namespace qel::api {
namespace {

std::int64_t periodOf(ReplySizeEstimate::Clock::time_point now) {
  return now.time_since_epoch() / ReplySizeEstimate::kPeriod;
}

void raiseTo(std::atomic<std::size_t>& value, std::size_t bytes) {
  std::size_t seen = value.load(std::memory_order_relaxed);
  while (seen < bytes && !value.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
}

}  // namespace

void ReplySizeEstimate::turnTo(std::int64_t period) {
  std::int64_t seen = period_.load(std::memory_order_acquire);
  if (seen >= period) return;
  // One thread wins the exchange and shifts the slots; the others go on without waiting.
  if (!period_.compare_exchange_strong(seen, period, std::memory_order_acq_rel)) return;
  const std::size_t last = current_.exchange(0, std::memory_order_relaxed);
  // A minute without requests leaves previous_ alone: after 9000 bytes and a quiet minute, the
  // estimate is still 9000.
  if (last != 0) previous_.store(last, std::memory_order_relaxed);
}

std::size_t ReplySizeEstimate::bytes(Clock::time_point now) {
  turnTo(periodOf(now));
  const std::size_t largest =
      std::max(current_.load(std::memory_order_relaxed), previous_.load(std::memory_order_relaxed));
  return largest == 0 ? cold_ : largest;
}

void ReplySizeEstimate::observe(std::size_t bytes, Clock::time_point now) {
  turnTo(periodOf(now));
  raiseTo(current_, std::max(bytes, kLeastReplyEstimate));
}

}  // namespace qel::api
