/*
 * Keeps the latest reports for the admin port to read. The flags are relaxed atomics because no
 * other data is published through them; the list needs the mutex.
 */
#include "api/admin/readiness.hpp"

namespace qel::api {

void Readiness::nodeAnswered(bool answered) {
  node_.store(answered ? Answered : Unreachable, std::memory_order_relaxed);
}

void Readiness::startDraining() {
  draining_.store(true, std::memory_order_relaxed);
}

void Readiness::nodesServing(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  serving_ = std::move(names);
}

std::optional<std::vector<std::string>> Readiness::nodesServing() const {
  std::lock_guard lock(mutex_);
  return serving_;
}

std::string_view Readiness::reason() const {
  // Tested first, so a node that answers cannot make a draining service ready.
  if (draining_.load(std::memory_order_relaxed)) return "draining";
  switch (node_.load(std::memory_order_relaxed)) {
    case Answered:
      return {};
    case Unreachable:
      return "node unreachable";
    default:
      return "node not asked yet";
  }
}

}  // namespace qel::api
