#pragma once
// The bytes of replies held for clients, counted against one budget: a
// reply is charged just before it is written and released once it went out
// (or its client went). A client that requests a large reply and never
// reads holds those bytes until the write times out; without a budget a
// crowd of such clients grows the process without bound. With the budget
// full, new requests and replies that do not fit are answered 503 instead.
//
// Safe from any thread; one budget is shared by every connection of a
// router (Router::replyBudget()).

#include <atomic>
#include <cstddef>

namespace qel::api {

inline constexpr std::size_t kDefaultReplyBudgetBytes = 256 * 1024 * 1024;

class ReplyBudget {
 public:
  // 0: no budget (every charge fits).
  explicit ReplyBudget(std::size_t capacity = kDefaultReplyBudgetBytes) : capacity_(capacity) {}

  // At start-up, before serving.
  void setCapacity(std::size_t bytes) { capacity_.store(bytes, std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_.load(std::memory_order_relaxed); }
  std::size_t inUse() const { return inUse_.load(std::memory_order_relaxed); }

  // True when nothing more fits: a new request is not worth starting.
  bool full() const;
  // Charges `bytes` when they fit beside what is in use; false (nothing
  // charged) otherwise.
  bool tryCharge(std::size_t bytes);
  void release(std::size_t bytes);

 private:
  std::atomic<std::size_t> capacity_;
  std::atomic<std::size_t> inUse_{0};
};

// One reply's charge, released when it goes. Empty (charged() false) when
// the reply did not fit.
class ReplyCharge {
 public:
  ReplyCharge(ReplyBudget& budget, std::size_t bytes)
      : budget_(budget), bytes_(budget.tryCharge(bytes) ? bytes : 0), charged_(bytes_ == bytes) {}
  ~ReplyCharge() { budget_.release(bytes_); }
  ReplyCharge(const ReplyCharge&) = delete;
  ReplyCharge& operator=(const ReplyCharge&) = delete;

  bool charged() const { return charged_; }

 private:
  ReplyBudget& budget_;
  std::size_t bytes_;
  bool charged_;
};

}  // namespace qel::api
