#include "devnode/server.hpp"

#include <grpc/grpc.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

namespace qel::devnode {
namespace {

std::string hostPart(const std::string& host) {
  if (host.find(':') != std::string::npos && !host.starts_with("[")) return "[" + host + "]";
  return host;
}

}  // namespace

Result<std::unique_ptr<Server>> Server::start(
    const std::string& host, std::uint16_t port, Backend& backend, FaultInjector* faults,
    std::shared_ptr<grpc::ServerCredentials> credentials) {
  std::unique_ptr<Server> server(new Server(backend, faults));
  const std::string listen = hostPart(host) + ":" + std::to_string(port);
  int selected = 0;
  grpc::ServerBuilder builder;
  // gRPC shares ports by default: a second node on the same port would
  // quietly take half of the calls instead of failing to start.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  // Bounded resources: past them the node refuses calls (RESOURCE_EXHAUSTED)
  // or makes a client wait for a stream, instead of growing until the
  // kernel ends it (callers that never read their answers hold them in
  // memory).
  grpc::ResourceQuota quota("qel-devnode");
  quota.Resize(kServerMemoryBytes);
  builder.SetResourceQuota(quota);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams);
  builder.AddListeningPort(listen, credentials ? credentials : grpc::InsecureServerCredentials(),
                           &selected);
  builder.RegisterService(&server->service_);
  server->server_ = builder.BuildAndStart();
  if (!server->server_ || selected <= 0) return Error("cannot listen on " + listen);
  server->port_ = static_cast<std::uint16_t>(selected);
  server->endpoint_ = hostPart(host) + ":" + std::to_string(selected);
  return server;
}

Server::~Server() {
  shutdown(std::chrono::milliseconds(0));
}

void Server::shutdown(std::chrono::milliseconds grace) {
  if (!server_) return;
  if (service_.faults() != nullptr) service_.faults()->stop();
  server_->Shutdown(std::chrono::system_clock::now() + grace);
  server_->Wait();
  server_.reset();
}

}  // namespace qel::devnode
