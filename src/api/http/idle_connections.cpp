/*
 * Keeps waiting connections in a list, longest wait first, with each entry shared between its Wait
 * and a close already posted. The mutex guards the list and the listed flags, while the close
 * callback is left to the connection's executor.
 */
#include "api/http/idle_connections.hpp"

#include <utility>

#include <boost/asio/post.hpp>

namespace qel::api {

IdleConnections::Wait::Wait(IdleConnections* registry, boost::asio::any_io_executor executor,
                            std::function<void()> close)
    : registry_(registry) {
  if (!registry_) return;
  entry_ = std::make_shared<Entry>(Entry{std::move(executor), std::move(close), {}, true});
  std::lock_guard lock(registry_->mutex_);
  entry_->position = registry_->waiting_.insert(registry_->waiting_.end(), entry_);
}

IdleConnections::Wait::~Wait() {
  if (!entry_) return;
  entry_->close = nullptr;  // a close already posted finds nothing to do
  std::lock_guard lock(registry_->mutex_);
  // closeOldest may already have popped the entry, which leaves position invalid; listed tells
  // whether it may still be erased.
  if (entry_->listed) registry_->waiting_.erase(entry_->position);
  entry_->listed = false;
}

bool IdleConnections::closeOldest() {
  std::shared_ptr<Entry> oldest;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    oldest = std::move(waiting_.front());
    waiting_.pop_front();
    oldest->listed = false;
  }
  boost::asio::post(oldest->executor, [oldest] {
    if (oldest->close) oldest->close();
  });
  return true;
}

}  // namespace qel::api
