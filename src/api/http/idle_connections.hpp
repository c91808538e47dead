#pragma once
// The connections of one server that wait between keep-alive requests, in
// the order they began to wait. At the connection bound, with a new client
// waiting, the server closes the one idle longest instead of letting the
// new client wait: an idle keep-alive connection may be closed at any time
// (its client opens a new one when it has another request).
//
// Safe from any thread; a connection is closed on its own executor.

#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>

namespace qel::api {

class IdleConnections {
  struct Entry;

 public:
  // A connection's wait between requests: registered while it lives, on
  // the connection's executor. `close` ends the wait (cancels the read) and
  // runs on that executor, only while the wait lasts.
  class Wait {
   public:
    Wait(IdleConnections* registry, boost::asio::any_io_executor executor,
         std::function<void()> close);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    IdleConnections* registry_;
    std::shared_ptr<Entry> entry_;
  };

  // Closes the connection idle longest; false when none waits.
  bool closeOldest();

 private:
  struct Entry {
    boost::asio::any_io_executor executor;
    std::function<void()> close;  // empty once the wait ended; on `executor` only
    std::list<std::shared_ptr<Entry>>::iterator position;
    bool listed = true;  // under the registry's lock
  };

  std::mutex mutex_;
  std::list<std::shared_ptr<Entry>> waiting_;
};

}  // namespace qel::api
