#pragma once
// The HTTP server: an acceptor on HTTPAddr:HTTPPort, and one for HTTPS
// beside it or instead of it, on a thread of their own, and a pool of
// threads each running an io_context of its own;
// connections are handed to the pool's threads in turn, and each is served
// by one coroutine on its thread (api/http/connection.hpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/http/access_log.hpp"
#include "api/http/limits.hpp"
#include "api/http/router.hpp"
#include "api/http/tls_context.hpp"
#include "common/result.hpp"

namespace boost::asio {
class io_context;
}

namespace qel::api {

// The HTTPS listener: same routes, same limits, over TLS.
struct HttpsListenerOptions {
  std::string address;  // as HttpServerOptions::address
  std::uint16_t port = 10443;
  std::shared_ptr<TlsContextHolder> contexts;  // each handshake takes the current one
};

struct HttpServerOptions {
  std::string address;        // empty: all interfaces; else an IP address or a host name
  std::uint16_t port = 8080;  // 0: an ephemeral port, see HttpServer::port()
  unsigned threads = 0;       // threads for connections; 0: defaultServerThreads()
  std::string runMode = "prod";
  HttpLimits limits;
  bool plain = true;  // the plain listener on address:port
  std::optional<HttpsListenerOptions> https{};
  // The access log (AccessLog); none: null.
  std::shared_ptr<AccessLog> accessLog{};
  // Run once for each connection thread's io_context by start(), on the
  // calling thread before the loop's thread starts (what a handler needs of
  // its loop is made there).
  std::function<void(boost::asio::io_context&)> prepareLoop{};
};

// Half the cores, at least 1 and at most 8. A request costs the server
// tens of microseconds of its own; the rest of a core's time goes to the
// node client and, on a shared machine, to the node.
unsigned defaultServerThreads();

// How a drain ended: every connection closed in time, or the limit passed
// with these requests of the router still unanswered (read, their reply not
// yet out).
struct DrainOutcome {
  bool complete = true;
  std::size_t requestsCut = 0;
};

class HttpServer {
 public:
  // The router must outlive the server.
  HttpServer(const Router& router, HttpServerOptions options);
  ~HttpServer();  // stops and joins
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Opens the listeners and starts serving on the threads. On failure logs
  // "ListenAndServe: " + the error text at critical level and gives the
  // error; on success logs at informational level where each listens
  // ("HTTP server running on http://..." and "HTTPS server running on
  // https://...").
  Status start();
  // Blocks until stop() (from another thread) ends the serving. One waiter.
  void wait();
  // Ends serving; open connections are dropped. Safe from any thread.
  void stop();
  // The orderly end: the listener closes at once (new connections are
  // refused), idle connections close, every request already read gets its
  // reply with "Connection: close". Returns once the last connection has
  // closed, or when `limit` has passed; then, like stop(), ends serving and
  // joins the threads. Not from a server thread, and not with wait()
  // running elsewhere.
  //
  // After an incomplete drain the requests cut may still have node calls
  // out, which resume on the server's threads: end the process rather than
  // destroy the server.
  DrainOutcome drain(std::chrono::milliseconds limit);

  // The bound port (the ephemeral one for port 0); 0 before start() and
  // without that listener.
  std::uint16_t port() const;
  std::uint16_t httpsPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::api
