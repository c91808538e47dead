/*
 * Two lists of waits, oldest first, and a count of announced ones share one mutex. A Wait adds its
 * entry at the back and removes it when it goes, unless closeOldest has already taken it off the
 * front; the entry's null list pointer tells the destructor so.
 */
#include "api/http/idle_connections.hpp"

#include <utility>

#include <boost/asio/post.hpp>

namespace qel::api {

IdleConnections::Wait::Wait(IdleConnections* registry, boost::asio::any_io_executor executor,
                            std::function<void()> close, Kind kind, bool announced)
    : registry_(registry) {
  if (!registry_) return;
  entry_ = std::make_shared<Entry>(
      Entry{std::move(executor), std::move(close), std::chrono::steady_clock::now(), nullptr, {}});
  std::lock_guard lock(registry_->mutex_);
  // The count gives way to the list entry under one lock, so size() neither misses the wait nor
  // counts it twice.
  if (announced && registry_->announced_ > 0) --registry_->announced_;
  List& list = kind == Kind::betweenRequests ? registry_->waiting_ : registry_->fresh_;
  entry_->list = &list;
  entry_->position = list.insert(list.end(), entry_);
}

IdleConnections::Wait::~Wait() {
  if (!entry_) return;
  entry_->close = nullptr;  // a close already posted finds nothing to do
  std::lock_guard lock(registry_->mutex_);
  if (entry_->list) entry_->list->erase(entry_->position);
  entry_->list = nullptr;
}

bool IdleConnections::closeOldest(std::chrono::steady_clock::duration waited,
                                  std::chrono::steady_clock::duration freshGrace) {
  std::shared_ptr<Entry> oldest;
  {
    std::lock_guard lock(mutex_);
    const bool idle = !waiting_.empty();
    List& list = idle ? waiting_ : fresh_;
    // While any connection waits between requests, only that list is considered: if its front is
    // too recent the answer is false, however old the fresh ones are.
    if (list.empty() ||
        std::chrono::steady_clock::now() - list.front()->began < (idle ? waited : freshGrace))
      return false;
    oldest = std::move(list.front());
    list.pop_front();
    oldest->list = nullptr;
  }
  // The captured pointer keeps the entry alive should its Wait end before this runs.
  boost::asio::post(oldest->executor, [oldest] {
    if (oldest->close) oldest->close();
  });
  return true;
}

void IdleConnections::announce() {
  std::lock_guard lock(mutex_);
  ++announced_;
}

std::size_t IdleConnections::size() {
  std::lock_guard lock(mutex_);
  return waiting_.size() + fresh_.size() + announced_;
}

}  // namespace qel::api
