#pragma once
// What the server's drain tells the connections of one thread. Each
// connection thread has one; it is used on that thread alone, so the drain
// reaches it by posting there.
//
// A connection says when it waits for a request to begin (idle) and when it
// works on one. When the drain begins, idle connections are woken at once
// (their read is cancelled) and close; a connection at work finishes its
// request, answers it with "Connection: close", and closes.

#include <vector>

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <boost/asio/ip/tcp.hpp>

namespace qel::api {

class ConnectionDrain {
 public:
  bool draining() const { return draining_; }

  // The socket waits for the first byte of a request; the drain cancels its read.
  void idle(boost::asio::ip::tcp::socket& socket);
  // The socket no longer waits (a byte came, or the connection ends).
  void busy(boost::asio::ip::tcp::socket& socket);

  // On the connections' thread: from now on every connection closes after
  // its current request, and the idle ones at once.
  void begin();

 private:
  bool draining_ = false;
  std::vector<boost::asio::ip::tcp::socket*> idle_;
};

}  // namespace qel::api
