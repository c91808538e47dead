#pragma once
// A bound on the node calls of one client that are out at once. Calls
// beyond it wait in a queue, in the order they came, and start as slots
// free; no thread waits for a slot (a waiting call is a callback, its
// coroutine stays suspended). A slot is freed when the caller has taken the
// call's response, so the responses held in memory stay bounded too. A
// waiting call whose stop token is requested (its HTTP client went) leaves
// the queue at once, without ever reaching the node.
//
// While slots are free and nobody waits, a call starts and a slot is freed
// without a lock: the count of slots held and the count of calls waiting
// are one atomic word, so a call and a freed slot always agree on whether
// anybody waits. The lock guards the queue only. The same word says whether
// the gate's owners are gone: the gate lives until they are and the last
// slot is freed, so a slot needs no count of its own on the gate.

#include <atomic>
#include <cstddef>
#include <cstdint>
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

  // 0: no bound (every call starts at once, still with a slot). The gate
  // outlives the last copy of the pointer until its last slot is freed,
  // serving its queue meanwhile.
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
  using Queue = std::list<std::shared_ptr<Waiter>>;

  // The state word: slots held in the low half, calls queued above them,
  // and the top bit once the owners are gone.
  static constexpr std::uint64_t kOneHeld = 1;
  static constexpr std::uint64_t kOneQueued = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kOwnersGone = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kHeldMask = kOneQueued - 1;
  static constexpr std::uint64_t kQueuedMask = kOwnersGone - kOneQueued;

  explicit CallGate(std::size_t bound);
  ~CallGate() = default;
  // Whether a call arriving in `state` starts at once: a slot is free and
  // nobody waits before it.
  bool startsNow(std::uint64_t state) const {
    return (state & kQueuedMask) == 0 && (state & kHeldMask) < limit_;
  }
  // The last copy of make's pointer went.
  void ownersGone();
  bool tryTake();   // counts a slot held when one is free and nobody waits
  Slot takeSlot();  // the slot of one counted
  void enterQueue(std::stop_token stop, Admit admit);
  void freeSlot();
  // A slot freed while calls wait (or waited): true when it was the last
  // one after the owners went, and the gate is to go.
  bool handOver();
  void leave(const std::shared_ptr<Waiter>& waiter);

  const std::size_t bound_;
  // The bound as the word counts it: a bound of 0 (none) or beyond the
  // half's range is the half's range, 2^32 - 1 calls out.
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> state_ = 0;
  // Guards queue_ and the waiters' `queued`. The count of calls queued in
  // state_ changes only under it, together with queue_.
  mutable std::mutex mutex_;
  Queue queue_;
};

}  // namespace qel::node
