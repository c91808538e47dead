/*
 * Runs a small HTTP server as coroutines on one io_context driven by one thread. start opens the
 * socket, queues acceptLoop and then launches the thread; acceptLoop spawns a serveConnection for
 * each client, which passes its requests to Control::handle until the connection ends. As one
 * thread runs them all, calls to handle from one server never overlap, and a long one holds up the
 * other connections. stop halts the io_context and joins the thread.
 */
#include "devnode/control_server.hpp"

#include <utility>  // before Asio: Boost 1.74 misses it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <thread>

namespace qel::devnode {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Kept on the heap because the coroutines and the thread hold references into it. io stands before
// acceptor, which is built on it and must be destroyed first.
struct ControlServer::State {
  explicit State(Control& c) : control(c), acceptor(io) {}
  Control& control;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::thread thread;
};

namespace {

constexpr std::size_t kMaxHeadBytes = 8 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr auto kRequestTime = std::chrono::seconds(30);

asio::awaitable<void> serveConnection(tcp::socket socket, Control& control) {
  beast::tcp_stream stream(std::move(socket));
  // Outlives the loop pass, as one read may already take in the start of the next request. The
  // parser handles a single message and is new each time.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeadBytes);
    parser.body_limit(kMaxBodyBytes);
    // One deadline covers waiting, reading and writing the reply. Each pass sets it anew, so an
    // idle kept-alive connection ends after 30 seconds too.
    stream.expires_after(kRequestTime);
    boost::system::error_code error;
    co_await http::async_read(stream, buffer, parser,
                              asio::redirect_error(asio::use_awaitable, error));
    // The client has closed or gone silent, so there is no whole request to answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout) break;
    http::response<http::string_body> response;
    bool keepAlive = false;
    if (error) {
      // A request that cannot be read (too large, malformed) is answered
      // once, and the connection closed.
      response.result(http::status::bad_request);
      response.body() = "{\"error\":\"bad request: " + error.message() + "\"}";
    } else {
      const auto& request = parser.get();
      const auto text = [](beast::string_view view) {
        return std::string_view(view.data(), view.size());
      };
      const ControlReply reply =
          control.handle(text(request.method_string()), text(request.target()), request.body());
      response.result(reply.status);
      response.body() = reply.body;
      response.version(request.version());
      keepAlive = request.keep_alive();
    }
    response.set(http::field::content_type, "application/json");
    response.set(http::field::server, "qel-devnode");
    // Has to precede prepare_payload, which takes Content-Length from the finished body.
    response.body() += "\n";
    response.keep_alive(keepAlive);
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    if (error || !keepAlive) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, Control& control) {
  for (;;) {
    boost::system::error_code error;
    tcp::socket socket =
        co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) continue;  // e.g. out of descriptors: the next accept tries again
    asio::co_spawn(acceptor.get_executor(), serveConnection(std::move(socket), control),
                   asio::detached);
  }
}

}  // namespace

Result<std::unique_ptr<ControlServer>> ControlServer::start(std::uint16_t port, Control& control) {
  auto state = std::make_unique<State>(control);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  boost::system::error_code error;
  state->acceptor.open(endpoint.protocol(), error);
  // Must come before bind. It lets a restarted node take the port while old connections linger in
  // TIME_WAIT.
  if (!error) state->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) state->acceptor.bind(endpoint, error);
  if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return Error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message());
  // Queued before the thread starts, because run returns at once when it finds no work.
  asio::co_spawn(state->io, acceptLoop(state->acceptor, state->control), asio::detached);
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(state)));
}

ControlServer::ControlServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ControlServer::~ControlServer() {
  stop();
}

std::uint16_t ControlServer::port() const {
  // Asks the socket itself, so that a start with port 0 yields the number the system picked.
  return state_->acceptor.local_endpoint().port();
}

void ControlServer::stop() {
  // Lets the destructor call stop again after an explicit call: a joined thread is no longer
  // joinable.
  if (!state_->thread.joinable()) return;
  state_->io.stop();
  state_->thread.join();
}

}  // namespace qel::devnode
