#pragma once
// The control port: HTTP/1.1 on 127.0.0.1 only (it changes the chain and
// has no authentication), one thread of its own, each request answered by
// a Control. Requests are bounded (8 KiB head, 64 KiB body, 30 s to
// arrive, 64 connections); keep-alive as the client asks.

#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "devnode/control.hpp"
#include "devnode/loopback_http.hpp"

namespace qel::devnode {

class ControlServer {
 public:
  // Port 0: one the system picks. The control must outlive the server.
  // Error "cannot listen on 127.0.0.1:<port>: <reason>".
  static Result<std::unique_ptr<ControlServer>> start(std::uint16_t port, Control& control);

  std::uint16_t port() const { return http_->port(); }
  // Stops listening and ends the open connections; waits for the thread.
  void stop() { http_->stop(); }

 private:
  explicit ControlServer(std::unique_ptr<LoopbackHttpServer> http) : http_(std::move(http)) {}
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace qel::devnode
