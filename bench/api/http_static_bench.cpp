// A static reply served by the HTTP stack: one keep-alive connection per
// benchmark thread, one GET at a time, over loopback. The route replies the
// success envelope without any node call, so this is the frame's own cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "api/handlers/envelope.hpp"
#include "api/http/server.hpp"

namespace {

namespace http = boost::beast::http;

boost::asio::awaitable<void> staticReply(qel::api::ControllerContext& context) {
  qel::api::Controller controller(context);
  qel::api::TxObjectResponse(controller, "Qel0000000000000000000000000000000000000000");
  co_return;
}

// One server for the whole run, started on first use.
std::uint16_t serverPort() {
  static qel::api::Router router = [] {
    qel::api::Router r;
    static_cast<void>(r.add("/bench/static", "GET:static", staticReply));
    return r;
  }();
  static std::unique_ptr<qel::api::HttpServer> server = [] {
    auto s = std::make_unique<qel::api::HttpServer>(
        router, qel::api::HttpServerOptions{"127.0.0.1", 0, 0, "prod", {}});
    if (!s->start()) std::abort();
    return s;
  }();
  return server->port();
}

void BM_StaticReply(benchmark::State& state) {
  const std::uint16_t port = serverPort();
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket socket(context);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  const std::string request = "GET /bench/static?address=x HTTP/1.1\r\nHost: bench\r\n\r\n";
  boost::beast::flat_buffer buffer;
  for (auto _ : state) {
    boost::asio::write(socket, boost::asio::buffer(request));
    http::response<http::string_body> reply;
    http::read(socket, buffer, reply);
    if (reply.result_int() != 200) state.SkipWithError("unexpected status");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StaticReply)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
