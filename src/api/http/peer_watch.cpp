#include "api/http/peer_watch.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace qel::api {

struct PeerWatch::State {
  std::stop_source gone;
  bool watching = true;
};

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

enum class Peer { Silent, Sending, DoneSending, Gone };

// What the socket holds now, without waiting or taking anything. A reset
// after the end of input is seen by poll alone: a read then gives the end
// of stream again, not the error.
Peer peek(tcp::socket& socket) {
  pollfd state{socket.native_handle(), POLLIN, 0};
  if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0) return Peer::Gone;
  char byte;
  const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return Peer::Sending;
  if (n == 0) return Peer::DoneSending;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Peer::Silent : Peer::Gone;
}

// Waits for what the client does next: a byte, the end of its input or a
// reset while it is silent; once it has ended its input (the socket then
// stays readable), only an error, which a reset raises. That wait is the
// last: whatever else ends it, the watch ends without a stop.
void watchFor(std::shared_ptr<PeerWatch::State> state, tcp::socket& socket, Peer now) {
  switch (now) {
    case Peer::Gone:
      state->gone.request_stop();
      return;
    case Peer::Sending:
      return;
    case Peer::Silent:
    case Peer::DoneSending:
      break;
  }
  const bool silent = now == Peer::Silent;
  socket.async_wait(silent ? tcp::socket::wait_read : tcp::socket::wait_error,
                    [state, &socket, silent](const boost::system::error_code& ec) mutable {
                      if (!state->watching || ec) return;  // the socket may be gone
                      const Peer next = peek(socket);
                      if (silent || next == Peer::Gone) watchFor(std::move(state), socket, next);
                    });
}

}  // namespace

PeerWatch::PeerWatch(tcp::socket& socket) : state_(std::make_shared<State>()), socket_(socket) {
  // Looked at once first: an end of stream or a reset that came with the
  // request gives no new readiness to wait for.
  watchFor(state_, socket, peek(socket));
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
