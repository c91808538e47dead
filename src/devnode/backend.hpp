#pragma once
// What answers the rpcs of service Greeter: one method per rpc, called on a
// gRPC thread with the request, filling the response. A method that is not
// overridden answers UNIMPLEMENTED "<rpc> is not offered by the development
// node". Implementations are safe to call from many threads at once and
// must not block for long (they run without a thread of their own).

#include <grpcpp/support/status.h>

#include <string>

#include "node/rpcs.hpp"

namespace qel::devnode {

class Backend {
 public:
  virtual ~Backend() = default;

#define QEL_DEVNODE_BACKEND_METHOD(Name, Req, Resp, ...)                                        \
  virtual grpc::Status Name(const ::message::Req& /*request*/, ::message::Resp* /*response*/) { \
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED,                                        \
                        #Name " is not offered by the development node");                       \
  }
  QEL_NODE_RPCS(QEL_DEVNODE_BACKEND_METHOD)
#undef QEL_DEVNODE_BACKEND_METHOD
};

// Declares, in a class derived from Backend, the method of one rpc.
#define QEL_DEVNODE_ANSWERS(Name, Req, Resp) \
  grpc::Status Name(const ::message::Req& request, ::message::Resp* response) override;

// Declares the methods of the rpcs that every backend answers, those the rpc
// table (node/rpcs.hpp) marks All: the eight rpcs the wallet API service
// calls, and GetBalance beside them.
#define QEL_DEVNODE_ALL_BACKENDS_All(Name, Req, Resp) QEL_DEVNODE_ANSWERS(Name, Req, Resp)
#define QEL_DEVNODE_ALL_BACKENDS_Chain(Name, Req, Resp)
#define QEL_DEVNODE_ALL_BACKENDS_None(Name, Req, Resp)
#define QEL_DEVNODE_ALL_BACKENDS(Name, Req, Resp, Kind, DevNode) \
  QEL_DEVNODE_ALL_BACKENDS_##DevNode(Name, Req, Resp)

// Declares the methods of the rpcs that the chain backend answers: those of
// every backend and those marked Chain.
#define QEL_DEVNODE_CHAIN_BACKEND_All(Name, Req, Resp) QEL_DEVNODE_ANSWERS(Name, Req, Resp)
#define QEL_DEVNODE_CHAIN_BACKEND_Chain(Name, Req, Resp) QEL_DEVNODE_ANSWERS(Name, Req, Resp)
#define QEL_DEVNODE_CHAIN_BACKEND_None(Name, Req, Resp)
#define QEL_DEVNODE_CHAIN_BACKEND(Name, Req, Resp, Kind, DevNode) \
  QEL_DEVNODE_CHAIN_BACKEND_##DevNode(Name, Req, Resp)

}  // namespace qel::devnode
