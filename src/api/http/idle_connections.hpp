#pragma once
// The connections of one server that wait between keep-alive requests, in
// the order they began to wait, and those that have not sent their first
// request yet, in the order they were accepted. At the connection bound,
// with a new client waiting, the server closes the one idle longest instead
// of letting the new client wait: an idle keep-alive connection may be
// closed at any time (its client opens a new one when it has another
// request). Only when none is idle does the oldest of those that have sent
// nothing go: its first request may be on its way, but a crowd of
// connections that never send must not keep every client out. (The server
// keeps a second registry of the TLS handshakes under way.)
//
// Safe from any thread; a connection is closed on its own executor.

#include <chrono>
#include <cstddef>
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
  enum class Kind { betweenRequests, beforeFirstRequest };
  class Wait {
   public:
    // `announced`: the wait was counted by announce() beforehand.
    Wait(IdleConnections* registry, boost::asio::any_io_executor executor,
         std::function<void()> close, Kind kind = Kind::betweenRequests, bool announced = false);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    IdleConnections* registry_;
    std::shared_ptr<Entry> entry_;
  };

  // Closes the connection idle longest when it has waited at least
  // `waited`, or with none idle the oldest that has sent nothing when it
  // has waited at least `freshGrace` (a connection just accepted may have
  // its first request on the way, unread yet); false when none such waits.
  bool closeOldest(std::chrono::steady_clock::duration waited = {},
                   std::chrono::steady_clock::duration freshGrace = {});
  // Counts a wait that a connection just accepted will register on its own
  // thread, so that size() counts it from now on.
  void announce();
  // The waits registered or announced now.
  std::size_t size();

 private:
  using List = std::list<std::shared_ptr<Entry>>;
  struct Entry {
    boost::asio::any_io_executor executor;
    std::function<void()> close;  // empty once the wait ended; on `executor` only
    std::chrono::steady_clock::time_point began;
    List* list = nullptr;  // the one it is in; null once out (under the lock)
    List::iterator position;
  };

  std::mutex mutex_;
  List waiting_;  // between requests
  List fresh_;    // before the first request
  std::size_t announced_ = 0;
};

}  // namespace qel::api
