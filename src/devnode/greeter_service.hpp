#pragma once
// Service Greeter over a Backend, on gRPC's callback API: each call runs the
// backend's method on the gRPC thread that received it and finishes at
// once, so no thread waits for a call. With a fault injector, a call that
// meets a fault waits on the injector's timer (delay), is kept by it
// (hang), or ends without running the backend (fail, drop), so that a
// faulted call changes no state.

#include "devnode/backend.hpp"
#include "devnode/fault_injector.hpp"
#include "node/rpcs.hpp"

namespace qel::devnode {

class GreeterService final : public ::message::Greeter::CallbackService {
 public:
  // The backend and the injector must outlive the service.
  explicit GreeterService(Backend& backend, FaultInjector* faults = nullptr)
      : backend_(backend), faults_(faults) {}
  FaultInjector* faults() const { return faults_; }

#define QEL_DEVNODE_SERVICE_METHOD(Name, Req, Resp, ...)                                   \
  grpc::ServerUnaryReactor* Name(grpc::CallbackServerContext* context,                     \
                                 const ::message::Req* request, ::message::Resp* response) \
      override;
  QEL_NODE_RPCS(QEL_DEVNODE_SERVICE_METHOD)
#undef QEL_DEVNODE_SERVICE_METHOD

 private:
  Backend& backend_;
  FaultInjector* faults_;
};

}  // namespace qel::devnode
