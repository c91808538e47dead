#pragma once
// The Ethereum JSON-RPC port: HTTP POST on 127.0.0.1 only, one thread of
// its own, each body answered by an EthRpc. Bounded like the control port:
// 256 KiB a body, 8 KiB a head, 30 s for a request to arrive, 64
// connections. JSON-RPC answers, errors included, are status 200; a body
// over the bound is 413 and an unreadable request 400, each with a
// JSON-RPC error; another method than POST is 405.

#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "devnode/eth_rpc.hpp"
#include "devnode/loopback_http.hpp"

namespace qel::devnode {

inline constexpr std::size_t kMaxEthRpcBody = 256 * 1024;

class EthRpcServer {
 public:
  // Port 0: one the system picks. The face must outlive the server. Error
  // "cannot listen on 127.0.0.1:<port>: <reason>".
  static Result<std::unique_ptr<EthRpcServer>> start(std::uint16_t port, const EthRpc& rpc);

  std::uint16_t port() const { return http_->port(); }
  void stop() { http_->stop(); }

 private:
  explicit EthRpcServer(std::unique_ptr<LoopbackHttpServer> http) : http_(std::move(http)) {}
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace qel::devnode
