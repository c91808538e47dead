#include "node/call_gate.hpp"

#include <algorithm>
#include <utility>

// Why no call waits while a slot is free: a call queues only with a CAS on
// the state word that finds every slot held or somebody queued already, and
// a slot is freed without the lock only with a CAS that finds nobody queued.
// So a call that queues is counted before any later free looks, and that
// free takes the lock and hands its slot over. Under the lock the queued
// count equals queue_'s length (both change together, only under it), so a
// free that finds the queue empty there may simply count its slot free. It
// follows that while anybody is queued every slot is held, and a call never
// starts ahead of one queued before it.
//
// The gate goes when the word shows its owners gone and no slot held, seen
// by whichever of the two changes comes last. A waiter holds an owner's
// pointer while it exists (its stop callback may run after it was given a
// slot), so while anybody waits the owners are not gone.

namespace qel::node {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the gate's fast path is one word's atomic operations");

struct CallGate::Waiter {
  std::shared_ptr<CallGate> gate;  // goes last: onStop may still be running
  Admit admit;
  bool queued = true;  // under the gate's lock
  Queue::iterator position;
  // Set after the waiter is queued; it never outlives the waiter.
  std::optional<std::stop_callback<std::function<void()>>> onStop;
};

CallGate::CallGate(std::size_t bound)
    : bound_(bound), limit_(bound == 0 ? kHeldMask : std::min<std::uint64_t>(bound, kHeldMask)) {}

std::shared_ptr<CallGate> CallGate::make(std::size_t bound) {
  return std::shared_ptr<CallGate>(new CallGate(bound), [](CallGate* gate) { gate->ownersGone(); });
}

void CallGate::ownersGone() {
  const std::uint64_t before = state_.fetch_or(kOwnersGone, std::memory_order_acq_rel);
  if ((before & kHeldMask) == 0) delete this;
}

bool CallGate::tryTake() {
  std::uint64_t state = state_.load(std::memory_order_relaxed);
  while (startsNow(state))
    if (state_.compare_exchange_weak(state, state + kOneHeld, std::memory_order_acquire,
                                     std::memory_order_relaxed))
      return true;
  return false;
}

CallGate::Slot CallGate::takeSlot() {
  // The count of slots held keeps the gate: a call may end after its client
  // went. Should the slot's allocation fail, shared_ptr calls the deleter and
  // the count goes.
  return Slot(static_cast<void*>(this),
              [](void* gate) { static_cast<CallGate*>(gate)->freeSlot(); });
}

void CallGate::enter(std::stop_token stop, Admit admit) {
  if (tryTake()) return admit(takeSlot());
  enterQueue(std::move(stop), std::move(admit));
}

void CallGate::enterQueue(std::stop_token stop, Admit admit) {
  // Made before the lock; joined to queue_ by a splice, which cannot throw.
  auto waiter = std::make_shared<Waiter>();
  waiter->gate = shared_from_this();
  waiter->admit = std::move(admit);
  Queue own;
  waiter->position = own.insert(own.end(), waiter);

  std::unique_lock lock(mutex_);
  std::uint64_t state = state_.load(std::memory_order_relaxed);
  for (;;) {
    // The slots may have freed and the queue emptied since the first look.
    if (startsNow(state)) {
      if (!state_.compare_exchange_weak(state, state + kOneHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed))
        continue;
      lock.unlock();
      std::move(waiter->admit)(takeSlot());
      return;
    }
    if (stop.stop_requested()) {
      lock.unlock();
      std::move(waiter->admit)(nullptr);
      return;
    }
    if (state_.compare_exchange_weak(state, state + kOneQueued, std::memory_order_acq_rel,
                                     std::memory_order_relaxed))
      break;
  }
  queue_.splice(queue_.end(), own);
  lock.unlock();
  // Only the waiter's own thread touches onStop; the others read `queued`.
  if (stop.stop_possible())
    waiter->onStop.emplace(std::move(stop), [w = std::weak_ptr(waiter)] {
      if (const auto waiting = w.lock()) waiting->gate->leave(waiting);
    });
}

void CallGate::leave(const std::shared_ptr<Waiter>& waiter) {
  Queue gone;  // its node is freed after the lock
  {
    std::lock_guard lock(mutex_);
    if (!waiter->queued) return;
    waiter->queued = false;
    gone.splice(gone.end(), queue_, waiter->position);
    state_.fetch_sub(kOneQueued, std::memory_order_acq_rel);
  }
  std::move(waiter->admit)(nullptr);
}

void CallGate::freeSlot() {
  std::uint64_t state = state_.load(std::memory_order_relaxed);
  bool last = false;
  for (;;) {
    if ((state & kQueuedMask) != 0) {
      last = handOver();
      break;
    }
    if (state_.compare_exchange_weak(state, state - kOneHeld, std::memory_order_acq_rel,
                                     std::memory_order_relaxed)) {
      last = state - kOneHeld == kOwnersGone;
      break;
    }
  }
  if (last) delete this;
}

bool CallGate::handOver() {
  Queue next;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      // The ones counted left on their stop requests meanwhile.
      return state_.fetch_sub(kOneHeld, std::memory_order_acq_rel) - kOneHeld == kOwnersGone;
    }
    // The slot passes to the first in the queue; the count of slots held
    // stays as it is.
    next.splice(next.end(), queue_, queue_.begin());
    next.front()->queued = false;
    state_.fetch_sub(kOneQueued, std::memory_order_acq_rel);
  }
  std::move(next.front()->admit)(takeSlot());
  // `next` may hold the last owner: the slot just given keeps the gate.
  return false;
}

std::size_t CallGate::active() const {
  return static_cast<std::size_t>(state_.load(std::memory_order_relaxed) & kHeldMask);
}

std::size_t CallGate::queued() const {
  return static_cast<std::size_t>((state_.load(std::memory_order_relaxed) & kQueuedMask) /
                                  kOneQueued);
}

}  // namespace qel::node
