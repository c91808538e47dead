#pragma once
// The gRPC server of the development node: service Greeter over a backend,
// plaintext or TLS, on one address and port.

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "devnode/backend.hpp"
#include "devnode/greeter_service.hpp"

namespace qel::devnode {

// What the server may hold: memory for all calls and connections, and calls
// at once on one connection.
inline constexpr std::size_t kServerMemoryBytes = 256u << 20;
inline constexpr int kMaxConcurrentStreams = 100;

class Server {
 public:
  // Listens on host:port (port 0: one the system picks). An IPv6 host may
  // be given bare ("::1") or in brackets. The backend must outlive the
  // server. Error "cannot listen on <host:port>".
  // With an injector (which must outlive the server too), calls meet its
  // faults. Without credentials (devnode/tls_credentials.hpp) the port is
  // plaintext.
  static Result<std::unique_ptr<Server>> start(
      const std::string& host, std::uint16_t port, Backend& backend,
      FaultInjector* faults = nullptr,
      std::shared_ptr<grpc::ServerCredentials> credentials = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "host:port" with the bound port, e.g. "127.0.0.1:40123".
  const std::string& endpoint() const { return endpoint_; }
  std::uint16_t port() const { return port_; }

  // Stops taking calls and the injector's faults (waiting and held calls
  // answer UNAVAILABLE); calls still running get until the deadline.
  void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  Server(Backend& backend, FaultInjector* faults) : service_(backend, faults) {}

  GreeterService service_;
  std::unique_ptr<grpc::Server> server_;
  std::string endpoint_;
  std::uint16_t port_ = 0;
};

}  // namespace qel::devnode
