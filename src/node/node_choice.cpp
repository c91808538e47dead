#include "node/node_choice.hpp"

#include <algorithm>

namespace qel::node {

NodeChoice::NodeChoice(std::size_t nodes, NodeBalancing balancing,
                       std::chrono::milliseconds downFor, Clock clock)
    : count_(std::max<std::size_t>(nodes, 1)),
      balancing_(balancing),
      downFor_(downFor),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      downUntil_(std::make_unique<std::atomic<std::int64_t>[]>(count_)) {
  for (std::size_t i = 0; i < count_; ++i) downUntil_[i].store(0, std::memory_order_relaxed);
}

std::int64_t NodeChoice::now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
}

bool NodeChoice::takes(std::size_t node, CallKind kind, std::optional<std::int64_t>& now) {
  std::int64_t mark = downUntil_[node].load(std::memory_order_acquire);
  if (mark == 0) return true;
  if (kind == CallKind::Transfer) return false;
  if (!now) now = this->now();
  if (mark > *now) return false;
  // The mark has passed: this read is the one try until the next mark ends.
  const std::int64_t next =
      std::max<std::int64_t>(*now + std::chrono::nanoseconds(downFor_).count(), 1);
  return downUntil_[node].compare_exchange_strong(mark, next, std::memory_order_acq_rel);
}

std::size_t NodeChoice::earliestMark() const {
  std::size_t earliest = 0;
  std::int64_t earliestMark = downUntil_[0].load(std::memory_order_acquire);
  for (std::size_t i = 1; i < count_; ++i) {
    const std::int64_t mark = downUntil_[i].load(std::memory_order_acquire);
    if (mark < earliestMark) {
      earliest = i;
      earliestMark = mark;
    }
  }
  return earliest;
}

std::optional<std::size_t> NodeChoice::pick(CallKind kind) {
  if (count_ == 1) return 0;
  std::optional<std::int64_t> now;
  if (balancing_ == NodeBalancing::RoundRobin) {
    // A node passed by hands its turn on to the next ticket, so that its
    // share spreads over the others instead of falling on its neighbour.
    std::size_t ticket = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      ticket = turn_.fetch_add(1, std::memory_order_relaxed);
      if (takes(ticket % count_, kind, now)) return ticket % count_;
    }
    // Other calls took tickets meanwhile: every node once more, in order.
    for (std::size_t i = 1; i <= count_; ++i) {
      const std::size_t node = (ticket + i) % count_;
      if (takes(node, kind, now)) return node;
    }
  } else {
    // The node that serves keeps every call while it has no mark, even
    // when an earlier one serves again: a caller's nonce read and its
    // transfer meet the same node.
    const std::size_t current = current_.load(std::memory_order_relaxed);
    if (downUntil_[current].load(std::memory_order_acquire) == 0) return current;
    for (std::size_t node = 0; node < count_; ++node) {
      if (downUntil_[node].load(std::memory_order_acquire) == 0) {
        current_.store(node, std::memory_order_relaxed);
        return node;
      }
    }
    // No node without a mark: a read may try one whose mark has passed.
    for (std::size_t node = 0; node < count_; ++node)
      if (takes(node, kind, now)) return node;
  }
  if (kind == CallKind::Transfer) return std::nullopt;
  return earliestMark();
}

NodeChange NodeChoice::report(std::size_t node, CallOutcome outcome) {
  if (count_ == 1 || node >= count_) return NodeChange::None;
  std::atomic<std::int64_t>& mark = downUntil_[node];
  if (outcome == CallOutcome::Ok || outcome == CallOutcome::Refused) {
    // Most calls find no mark: read before writing the shared line.
    if (mark.load(std::memory_order_acquire) == 0) return NodeChange::None;
    return mark.exchange(0, std::memory_order_acq_rel) != 0 ? NodeChange::Serving
                                                            : NodeChange::None;
  }
  const std::int64_t until =
      std::max<std::int64_t>(now() + std::chrono::nanoseconds(downFor_).count(), 1);
  std::int64_t seen = mark.load(std::memory_order_acquire);
  while (seen < until) {
    if (mark.compare_exchange_weak(seen, until, std::memory_order_acq_rel))
      return seen == 0 ? NodeChange::MarkedDown : NodeChange::None;
  }
  return NodeChange::None;
}

std::optional<int> NodeChoice::reportCode(std::size_t node, int grpcCode) {
  // gRPC's numbers: 0 OK, 1 CANCELLED, 4 DEADLINE_EXCEEDED, 14 UNAVAILABLE.
  CallOutcome outcome = CallOutcome::Refused;
  switch (grpcCode) {
    case 0:
      outcome = CallOutcome::Ok;
      break;
    case 1:
      return std::nullopt;
    case 4:
      outcome = CallOutcome::TimedOut;
      break;
    case 14:
      outcome = CallOutcome::Unavailable;
      break;
  }
  switch (report(node, outcome)) {
    case NodeChange::None:
      return std::nullopt;
    case NodeChange::MarkedDown:
      return grpcCode;
    case NodeChange::Serving:
      return 0;
  }
  return std::nullopt;
}

bool NodeChoice::serving(std::size_t node) const {
  return node < count_ && downUntil_[node].load(std::memory_order_acquire) == 0;
}

}  // namespace qel::node
