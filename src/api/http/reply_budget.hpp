#pragma once
// The bytes of replies held for clients, counted against one budget. A
// client that requests a large reply and never reads holds those bytes
// until the write times out; without a budget a crowd of such clients grows
// the process without bound.
//
// A request is charged before its handler runs, with what its route's
// requests have been taking (api/http/reply_estimate.hpp), since its reply
// is built in memory before anybody knows its size; once built, the charge
// becomes the reply's own size, even when that outgrows what was left, and
// it is released when the reply went out (or its client went). A request
// that does not fit waits a little while for room (api/http/budget_wait.hpp);
// past that the answer is 503.
//
// Safe from any thread; one budget is shared by every connection of a
// router (Router::replyBudget()).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel::api {

inline constexpr std::size_t kDefaultReplyBudgetBytes = 256 * 1024 * 1024;
// This part of the budget (an eighth) is kept for charges of at most
// kSmallChargeBytes: the queries and transfers, whose replies are small and
// bounded, always fit beside large listings, also right after start, when
// every listing is charged the most any request is.
inline constexpr std::size_t kSmallRepliesShare = 8;
inline constexpr std::size_t kSmallChargeBytes = 64 * 1024;
// However large a route's replies, this many of its requests fit in the
// budget at once, so that one huge reply does not shut the route off: the
// charge before the handler runs is at most a quarter of what the small
// replies' share leaves (a larger reply is charged in full once it is
// built).
inline constexpr std::size_t kLeastRepliesAtOnce = 4;

class ReplyBudget {
 public:
  // 0: no budget (every charge fits).
  explicit ReplyBudget(std::size_t capacity = kDefaultReplyBudgetBytes) : capacity_(capacity) {}

  // At start-up, before serving.
  void setCapacity(std::size_t bytes) { capacity_.store(bytes, std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_.load(std::memory_order_relaxed); }
  std::size_t inUse() const { return inUse_.load(std::memory_order_relaxed); }

  // True when nothing more fits.
  bool full() const;
  // What a request is charged before its reply exists, for replies
  // estimated at `estimate` bytes; 0 without a budget.
  std::size_t advanceFor(std::size_t estimate) const;
  // Charges `bytes` when they fit beside what is in use (a charge above
  // kSmallChargeBytes leaves the small replies' share free); false
  // (nothing charged) otherwise.
  bool tryCharge(std::size_t bytes);
  // Charges `bytes` whether they fit or not.
  void charge(std::size_t bytes) { inUse_.fetch_add(bytes, std::memory_order_relaxed); }
  void release(std::size_t bytes);

  // Requests answered 503 because they or their replies did not fit.
  void countRefusal() { refusals_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t refusals() const { return refusals_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> capacity_;
  std::atomic<std::size_t> inUse_{0};
  std::atomic<std::uint64_t> refusals_{0};
};

// One request's charge, released when it goes. Empty (charged() false)
// when it did not fit, or when made without a budget.
class ReplyCharge {
 public:
  ReplyCharge() = default;
  ReplyCharge(ReplyBudget& budget, std::size_t bytes);
  ~ReplyCharge();
  ReplyCharge(ReplyCharge&& other) noexcept;
  ReplyCharge& operator=(ReplyCharge&& other) noexcept;

  bool charged() const { return budget_ != nullptr; }
  std::size_t bytes() const { return bytes_; }

  // Makes the charge `bytes`: less is released, more is charged even past
  // the budget (a reply that has been built is sent: its request may have
  // had its effect, a transfer sent to the node; the budget then holds new
  // requests back until it has gone). Nothing when nothing is charged.
  void resize(std::size_t bytes);

 private:
  ReplyBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace qel::api
