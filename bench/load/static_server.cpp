// The HTTP stack's own limit: the service's server with one bench-only
// route, "/api/static", that answers the success envelope at once, without
// a node call. Serves on 127.0.0.1 with the service's thread count; prints
// "HTTP server running on http://127.0.0.1:<port>" (through the process
// log, as the service does) and serves until killed.
//
//   bench_static_server [--port 0] [--threads 0]

#include <CLI/CLI.hpp>

#include <string>

#include "api/handlers/envelope.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"

namespace {

boost::asio::awaitable<void> staticReply(qel::api::ControllerContext& context) {
  qel::api::Controller controller(context);
  qel::api::TxObjectResponse(controller, std::uint64_t{1});
  co_return;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The wallet API's HTTP server with one static route."};
  std::uint16_t port = 0;
  unsigned threads = 0;
  app.add_option("--port", port, "port on 127.0.0.1; 0 picks a free one")->capture_default_str();
  app.add_option("--threads", threads, "server threads; 0 as the service")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  qel::api::Router router;
  if (!router.add("/api/static", "GET:static", staticReply)) return 1;
  qel::api::HttpServer server(router,
                              qel::api::HttpServerOptions{"127.0.0.1", port, threads, "prod", {}});
  if (!server.start()) return 1;
  server.wait();  // until the process is killed
  return 0;
}
