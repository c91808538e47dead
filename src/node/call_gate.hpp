#pragma once
// A bound on the node calls of one client that are out at once. Calls
// beyond it wait in a queue, in the order they came, and start as slots
// free; no thread waits for a slot (a waiting call is a callback, its
// coroutine stays suspended). A slot is freed when the caller has taken the
// call's response, so the responses held in memory stay bounded too. A
// waiting call whose stop token is requested (its HTTP client went) leaves
// the queue at once, without ever reaching the node.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace qel::node {

// Calls out at once per channel to the node, by default: enough to keep
// a node busy at a few hundred concurrent requests, few enough that a crowd
// of thousands queues here instead of in the node's memory.
inline constexpr std::size_t kCallsPerChannel = 256;

// The default bound of a client on `channels` channels.
constexpr std::size_t defaultMaxConcurrentCalls(std::size_t channels = 1) {
  return kCallsPerChannel * (channels == 0 ? 1 : channels);
}

class CallGate : public std::enable_shared_from_this<CallGate> {
 public:
  // A slot held; freed when the last copy goes.
  using Slot = std::shared_ptr<void>;
  // Told once: with a slot when the call may start, or with an empty one
  // when it left the queue because its stop token was requested.
  using Admit = std::function<void(Slot)>;

  // 0: no bound (every call starts at once, still with a slot).
  static std::shared_ptr<CallGate> make(std::size_t bound);

  // Runs `admit` on this thread when a slot is free, else queues it; a
  // queued one runs on the thread that frees a slot, or that requests `stop`.
  void enter(std::stop_token stop, Admit admit);

  std::size_t bound() const { return bound_; }
  // Slots held and calls queued now.
  std::size_t active() const;
  std::size_t queued() const;

 private:
  struct Waiter;
  explicit CallGate(std::size_t bound) : bound_(bound) {}
  Slot takeSlot();  // with the lock held and a slot counted
  void freeSlot();
  void leave(const std::shared_ptr<Waiter>& waiter);

  const std::size_t bound_;
  mutable std::mutex mutex_;
  std::size_t active_ = 0;
  std::list<std::shared_ptr<Waiter>> queue_;
};

}  // namespace qel::node
