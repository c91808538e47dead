/*
 * One atomic counter holds the bytes in use, and each ReplyCharge gives back its part when it
 * goes. Only tryCharge can refuse; charge(), reached through resize, may push the counter past the
 * capacity.
 */
#include "api/http/reply_budget.hpp"

#include <algorithm>
#include <utility>

namespace qel::api {
namespace {

// What charges above kSmallChargeBytes may take of a budget of `capacity`.
std::size_t largeShare(std::size_t capacity) {
  return capacity - capacity / kSmallRepliesShare;
}

}  // namespace

bool ReplyBudget::full() const {
  const std::size_t bound = capacity();
  return bound != 0 && inUse() >= bound;
}

// With the default 256 MiB the large share is 224 MiB, so an advance is at most 56 MiB.
std::size_t ReplyBudget::advanceFor(std::size_t estimate) const {
  const std::size_t bound = capacity();
  // Without a budget nothing is held back: only built replies are counted.
  return bound == 0 ? 0 : std::min(estimate, largeShare(bound) / kLeastRepliesAtOnce);
}

bool ReplyBudget::tryCharge(std::size_t bytes) {
  const std::size_t whole = capacity();
  if (whole == 0) {
    inUse_.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }
  const std::size_t bound = bytes <= kSmallChargeBytes ? whole : largeShare(whole);
  std::size_t used = inUse_.load(std::memory_order_relaxed);
  // A failed exchange reloads `used`, so the fit is checked again against the current count.
  do {
    // The min keeps the subtraction from wrapping when `used` is already past the bound.
    if (bytes > bound - std::min(used, bound)) return false;
  } while (!inUse_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void ReplyBudget::release(std::size_t bytes) {
  if (bytes != 0) inUse_.fetch_sub(bytes, std::memory_order_relaxed);
}

ReplyCharge::ReplyCharge(ReplyBudget& budget, std::size_t bytes) {
  if (!budget.tryCharge(bytes)) return;
  // Set only after success, so a refused charge releases nothing. A charge of 0 bytes still sets
  // it, which lets resize count the reply later.
  budget_ = &budget;
  bytes_ = bytes;
}

ReplyCharge::~ReplyCharge() {
  if (budget_) budget_->release(bytes_);
}

ReplyCharge::ReplyCharge(ReplyCharge&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ReplyCharge& ReplyCharge::operator=(ReplyCharge&& other) noexcept {
  if (this != &other) {
    // The charge held so far must be released before it is overwritten, or its bytes would stay
    // counted.
    if (budget_) budget_->release(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void ReplyCharge::resize(std::size_t bytes) {
  if (!budget_) return;
  if (bytes > bytes_)
    budget_->charge(bytes - bytes_);
  else
    budget_->release(bytes_ - bytes);
  bytes_ = bytes;
}

}  // namespace qel::api
