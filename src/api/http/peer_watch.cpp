#include "api/http/peer_watch.hpp"

#include <poll.h>
#include <sys/socket.h>

namespace qel::api {

struct PeerWatch::State {
  std::stop_source gone;
  bool watching = true;
  // Where the peeking read looks at the client's next byte; it stays in
  // the socket for the request reader.
  char peeked = 0;
};

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// An error or hang-up on the socket, seen without reading: a reset after
// the end of input (a read then gives the end of stream again, not the
// error), or one behind bytes still unread.
bool failed(tcp::socket& socket) {
  pollfd state{socket.native_handle(), POLLIN, 0};
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0;
}

// Once the client has ended its input (the socket then stays readable),
// only an error, which a reset raises, says more. That wait is the last:
// whatever else ends it, the watch ends without a stop.
void waitForError(std::shared_ptr<PeerWatch::State> state, tcp::socket& socket) {
  socket.async_wait(tcp::socket::wait_error, [state, &socket](const boost::system::error_code& ec) {
    if (!state->watching || ec) return;  // the socket may be gone
    if (failed(socket)) state->gone.request_stop();
  });
}

// Waits for what the client does next by a read that peeks: the reactor
// tries it at once (the look at what came with the request) and again when
// the socket turns readable, so a silent client costs one failed read and
// no change of the socket's registration. A byte (a pipelined request)
// ends the watch: the client is there. The end of its input is not its
// going; a reset (or any other error of the socket) is.
void watchFor(std::shared_ptr<PeerWatch::State> state, tcp::socket& socket) {
  socket.async_receive(asio::buffer(&state->peeked, 1), tcp::socket::message_peek,
                       [state, &socket](const boost::system::error_code& ec, std::size_t) mutable {
                         if (!state->watching || ec == asio::error::operation_aborted) return;
                         if (ec == asio::error::eof && !failed(socket))
                           return waitForError(std::move(state), socket);
                         if (ec || failed(socket)) state->gone.request_stop();
                       });
}

}  // namespace

PeerWatch::PeerWatch(tcp::socket& socket) : state_(std::make_shared<State>()), socket_(socket) {
  watchFor(state_, socket);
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
