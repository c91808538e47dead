#include "node/call_gate.hpp"

#include <utility>

namespace qel::node {

struct CallGate::Waiter {
  Admit admit;
  bool queued = true;  // under the gate's lock
  std::list<std::shared_ptr<Waiter>>::iterator position;
  // Set after the waiter is queued; it never outlives the waiter.
  std::optional<std::stop_callback<std::function<void()>>> onStop;
};

std::shared_ptr<CallGate> CallGate::make(std::size_t bound) {
  return std::shared_ptr<CallGate>(new CallGate(bound));
}

CallGate::Slot CallGate::takeSlot() {
  // The slot keeps the gate: a call may end after its client went.
  return Slot(static_cast<void*>(this), [gate = shared_from_this()](void*) { gate->freeSlot(); });
}

void CallGate::enter(std::stop_token stop, Admit admit) {
  std::unique_lock lock(mutex_);
  if (bound_ == 0 || (active_ < bound_ && queue_.empty())) {
    ++active_;
    Slot slot = takeSlot();
    lock.unlock();
    admit(std::move(slot));
    return;
  }
  if (stop.stop_requested()) {
    lock.unlock();
    admit(nullptr);
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waiter->admit = std::move(admit);
  waiter->position = queue_.insert(queue_.end(), waiter);
  lock.unlock();
  // Only the waiter's own thread touches onStop; the others read `queued`.
  if (stop.stop_possible())
    waiter->onStop.emplace(std::move(stop), [gate = weak_from_this(), w = std::weak_ptr(waiter)] {
      const auto self = gate.lock();
      if (const auto waiting = w.lock(); self && waiting) self->leave(waiting);
    });
}

void CallGate::leave(const std::shared_ptr<Waiter>& waiter) {
  {
    std::lock_guard lock(mutex_);
    if (!waiter->queued) return;
    waiter->queued = false;
    queue_.erase(waiter->position);
  }
  std::move(waiter->admit)(nullptr);
}

void CallGate::freeSlot() {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) {
    --active_;
    return;
  }
  // The slot passes to the first in the queue.
  std::shared_ptr<Waiter> next = std::move(queue_.front());
  queue_.pop_front();
  next->queued = false;
  Slot slot = takeSlot();
  lock.unlock();
  std::move(next->admit)(std::move(slot));
}

std::size_t CallGate::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::size_t CallGate::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace qel::node
