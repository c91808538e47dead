#pragma once
// Watching a connection while its request is handled: a client that resets
// the connection in the meantime will never read the reply, so what the
// request started for it (a node call) should end at once instead of
// holding the connection, its descriptor and its memory.
//
//   PeerWatch watch(stream.socket());
//   co_await dispatchCharged(..., watch.clientGone());
//   // the watch ends when `watch` goes
//
// Bytes from the client (a pipelined request) end the watch without a
// stop: the client is there. The end of the client's input alone is not its
// going: HTTP/1.1 lets a client shut its sending side and still read the
// reply; the watch then goes on looking for a reset. A reset (or any other
// error of the socket) is gone.

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <stop_token>

namespace qel::api {

class PeerWatch {
 public:
  // The socket must outlive the watch, and the watch must end on the thread
  // that runs the socket's executor; no other operation on the socket may
  // be outstanding meanwhile (the watch ends by cancelling the socket's).
  explicit PeerWatch(boost::asio::ip::tcp::socket& socket);
  ~PeerWatch();
  PeerWatch(const PeerWatch&) = delete;
  PeerWatch& operator=(const PeerWatch&) = delete;

  // Requested on the socket's thread when the client has gone.
  std::stop_token clientGone() const;

  // What the watch shares with its waits on the socket.
  struct State;

 private:
  std::shared_ptr<State> state_;
  boost::asio::ip::tcp::socket& socket_;
};

}  // namespace qel::api
