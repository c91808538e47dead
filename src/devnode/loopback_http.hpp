#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with a thread of its own, for the
// node's local ports (the control port, the Ethereum JSON-RPC port): each
// request read whole within its bounds and answered by a handler, keep-alive
// as the client asks, at most a given number of connections at once (one
// more is closed as soon as it is accepted). A failed accept (out of
// descriptors) is tried again after a pause, not at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qel::devnode {

struct HttpLimits {
  std::size_t headBytes = 8 * 1024;
  std::size_t bodyBytes = 64 * 1024;
  std::chrono::seconds requestTime{30};  // for a request to arrive whole
  std::size_t connections = 64;
};

struct HttpReply {
  unsigned status = 200;
  std::string body;  // JSON
};

struct HttpHandlers {
  // A request read whole; `target` is its path and query.
  std::function<HttpReply(std::string_view method, std::string_view target, std::string_view body)>
      request;
  // A request that cannot be read (malformed, or over a bound: then
  // `tooLarge`); the connection closes after the reply.
  std::function<HttpReply(std::string_view reason, bool tooLarge)> unreadable;
};

class LoopbackHttpServer {
 public:
  // Port 0: one the system picks. Error "cannot listen on
  // 127.0.0.1:<port>: <reason>".
  static Result<std::unique_ptr<LoopbackHttpServer>> start(std::uint16_t port, HttpLimits limits,
                                                           HttpHandlers handlers);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const;
  // Stops listening and ends the open connections; waits for the thread.
  void stop();

  struct State;  // the server's own; public only for its coroutines

 private:
  explicit LoopbackHttpServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qel::devnode
