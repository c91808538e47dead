#pragma once
// What one route's requests take while they are served, so that a request
// can be charged to the reply budget (api/http/reply_budget.hpp) before its
// reply exists: the largest request of the route in this minute and in the
// last minute that had any (the reply, and what the handler held besides
// it, such as the node's answers). A burst of large requests raises it at
// once; small requests in between cannot lower it, and neither can a quiet
// spell: only a minute of smaller requests does. Before the route has been
// served it is the cold estimate the route was given.
//
// Safe from any thread, without locks: two concurrent calls across a
// minute's turn may put one request in the older minute, which only makes
// the estimate fall a minute early.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qel::api {

// The cold estimate of a route whose replies are small and bounded.
inline constexpr std::size_t kColdReplyEstimate = 64 * 1024;
// The cold estimate of a route whose replies may be as large as anything
// the service sends (a block's listing): more than any budget's advance
// (api/http/reply_budget.hpp), so that its first requests are charged the
// most any request is.
inline constexpr std::size_t kColdLargeReplyEstimate = std::numeric_limits<std::size_t>::max();
// The least a request is charged: about what a reply's head takes.
inline constexpr std::size_t kLeastReplyEstimate = 512;

class ReplySizeEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kPeriod = std::chrono::minutes(1);

  explicit ReplySizeEstimate(std::size_t cold = kColdReplyEstimate) : cold_(cold) {}

  std::size_t bytes(Clock::time_point now = Clock::now());
  // A request of the route took `bytes`.
  void observe(std::size_t bytes, Clock::time_point now = Clock::now());

 private:
  // Moves the minutes on to the one of `now`.
  void turnTo(std::int64_t period);

  const std::size_t cold_;
  std::atomic<std::int64_t> period_{INT64_MIN};
  std::atomic<std::size_t> current_{0};   // largest request of the current minute
  std::atomic<std::size_t> previous_{0};  // of the last minute before it that had any
};

}  // namespace qel::api
