#include "api/http/reply_budget.hpp"

#include <algorithm>

namespace qel::api {

bool ReplyBudget::full() const {
  const std::size_t bound = capacity();
  return bound != 0 && inUse() >= bound;
}

bool ReplyBudget::tryCharge(std::size_t bytes) {
  const std::size_t bound = capacity();
  if (bound == 0) {
    inUse_.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }
  std::size_t used = inUse_.load(std::memory_order_relaxed);
  do {
    if (bytes > bound - std::min(used, bound)) return false;
  } while (!inUse_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void ReplyBudget::release(std::size_t bytes) {
  if (bytes != 0) inUse_.fetch_sub(bytes, std::memory_order_relaxed);
}

}  // namespace qel::api
