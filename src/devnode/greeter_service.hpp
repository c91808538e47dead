#pragma once
// Service Greeter over a Backend, on gRPC's callback API: each call runs the
// backend's method on the gRPC thread that received it and finishes at
// once, so no thread waits for a call.

#include "devnode/backend.hpp"
#include "node/rpcs.hpp"

namespace qel::devnode {

class GreeterService final : public ::message::Greeter::CallbackService {
 public:
  // The backend must outlive the service.
  explicit GreeterService(Backend& backend) : backend_(backend) {}

#define QEL_DEVNODE_SERVICE_METHOD(Name, Req, Resp)                                        \
  grpc::ServerUnaryReactor* Name(grpc::CallbackServerContext* context,                     \
                                 const ::message::Req* request, ::message::Resp* response) \
      override;
  QEL_NODE_RPCS(QEL_DEVNODE_SERVICE_METHOD)
#undef QEL_DEVNODE_SERVICE_METHOD

 private:
  Backend& backend_;
};

}  // namespace qel::devnode
