#include "api/http/peer_watch.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace qel::api {
namespace {

enum class Peer { Silent, Sending, Gone };

// What the socket holds now, without waiting or taking anything.
Peer peek(boost::asio::ip::tcp::socket& socket) {
  char byte;
  const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return Peer::Sending;
  if (n == 0) return Peer::Gone;  // end of stream: closed (or its sending side shut)
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Peer::Silent : Peer::Gone;
}

}  // namespace

struct PeerWatch::State {
  std::stop_source gone;
  bool watching = true;
};

PeerWatch::PeerWatch(boost::asio::ip::tcp::socket& socket)
    : state_(std::make_shared<State>()), socket_(socket) {
  // Looked at once first: an end of stream that came with the request gives
  // no new readiness to wait for.
  switch (peek(socket)) {
    case Peer::Gone:
      state_->gone.request_stop();
      return;
    case Peer::Sending:
      return;
    case Peer::Silent:
      break;
  }
  socket.async_wait(boost::asio::ip::tcp::socket::wait_read,
                    [state = state_, &socket](const boost::system::error_code& ec) {
                      if (!state->watching || ec) return;  // the socket may be gone
                      if (peek(socket) == Peer::Gone) state->gone.request_stop();
                    });
}

PeerWatch::~PeerWatch() {
  state_->watching = false;
  boost::system::error_code ignored;
  socket_.cancel(ignored);
}

std::stop_token PeerWatch::clientGone() const {
  return state_->gone.get_token();
}

}  // namespace qel::api
