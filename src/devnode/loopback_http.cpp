#include "devnode/loopback_http.hpp"

#include <utility>  // before Asio: Boost 1.74 misses it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <set>
#include <thread>

namespace qel::devnode {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Everything but the thread is touched on the server's thread only. The
// timers and streams live here or in the coroutines, which all end before
// the thread does (stop), so none outlives its io_context.
struct LoopbackHttpServer::State {
  State(HttpLimits l, HttpHandlers h)
      : limits(l), handlers(std::move(h)), acceptor(io), acceptPause(io) {}
  HttpLimits limits;
  HttpHandlers handlers;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer acceptPause;
  std::size_t connections = 0;        // accepted and not yet ended
  std::set<beast::tcp_stream*> open;  // the connections being served
  bool stopping = false;
  std::thread thread;
};

namespace {

using State = LoopbackHttpServer::State;

// Pause after a failed accept (out of descriptors, for instance): the error
// lasts as long as its cause, and trying again at once only spins.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

std::string_view textOf(beast::string_view view) {
  return {view.data(), view.size()};
}

asio::awaitable<void> serveConnection(beast::tcp_stream& stream, State& state) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(state.limits.headBytes);
    parser.body_limit(state.limits.bodyBytes);
    stream.expires_after(state.limits.requestTime);
    boost::system::error_code error;
    co_await http::async_read(stream, buffer, parser,
                              asio::redirect_error(asio::use_awaitable, error));
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == asio::error::operation_aborted || !stream.socket().is_open())
      break;
    http::response<http::string_body> response;
    bool keepAlive = false;
    HttpReply reply;
    if (error) {
      // A request that cannot be read is answered once, and the connection
      // closed.
      const bool tooLarge = error == http::error::body_limit || error == http::error::header_limit;
      reply = state.handlers.unreadable(error.message(), tooLarge);
    } else {
      const auto& request = parser.get();
      reply = state.handlers.request(textOf(request.method_string()), textOf(request.target()),
                                     request.body());
      response.version(request.version());
      keepAlive = request.keep_alive();
    }
    response.result(reply.status);
    response.body() = std::move(reply.body);
    response.set(http::field::content_type, "application/json");
    response.set(http::field::server, "qel-devnode");
    response.body() += "\n";
    response.keep_alive(keepAlive);
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    if (error || !keepAlive) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

asio::awaitable<void> countedConnection(tcp::socket socket, State& state) {
  beast::tcp_stream stream(std::move(socket));
  if (!state.stopping) {
    state.open.insert(&stream);
    co_await serveConnection(stream, state);
    state.open.erase(&stream);
  }
  --state.connections;
}

asio::awaitable<void> acceptLoop(State& state) {
  for (;;) {
    boost::system::error_code error;
    tcp::socket socket =
        co_await state.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted || !state.acceptor.is_open()) co_return;
    if (error) {
      state.acceptPause.expires_after(kAcceptRetryDelay);
      co_await state.acceptPause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      continue;
    }
    if (state.connections >= state.limits.connections) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    ++state.connections;
    asio::co_spawn(state.io, countedConnection(std::move(socket), state), asio::detached);
  }
}

}  // namespace

Result<std::unique_ptr<LoopbackHttpServer>> LoopbackHttpServer::start(std::uint16_t port,
                                                                      HttpLimits limits,
                                                                      HttpHandlers handlers) {
  auto state = std::make_unique<State>(limits, std::move(handlers));
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  boost::system::error_code error;
  state->acceptor.open(endpoint.protocol(), error);
  if (!error) state->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) state->acceptor.bind(endpoint, error);
  if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return Error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message());
  asio::co_spawn(state->io, acceptLoop(*state), asio::detached);
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(std::move(state)));
}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop();
}

std::uint16_t LoopbackHttpServer::port() const {
  return state_->acceptor.local_endpoint().port();
}

void LoopbackHttpServer::stop() {
  if (!state_->thread.joinable()) return;
  // Ends every coroutine: the accept loop and each connection see their
  // operation aborted, and the thread's run() returns once none is left.
  asio::post(state_->io, [state = state_.get()] {
    boost::system::error_code ignored;
    state->stopping = true;  // a connection accepted but not yet begun ends at once
    state->acceptor.close(ignored);
    state->acceptPause.cancel();
    for (beast::tcp_stream* stream : state->open) stream->socket().close(ignored);
  });
  state_->thread.join();
}

}  // namespace qel::devnode
