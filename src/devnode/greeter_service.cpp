#include "devnode/greeter_service.hpp"

#include <exception>

namespace qel::devnode {
namespace {

// Runs one backend method; an exception (a bug, or memory running out)
// becomes INTERNAL instead of ending the node.
template <class Run>
grpc::ServerUnaryReactor* finish(grpc::CallbackServerContext* context, Run run) {
  grpc::Status status;
  try {
    status = run();
  } catch (const std::exception& e) {
    status = grpc::Status(grpc::StatusCode::INTERNAL, std::string("internal error: ") + e.what());
  } catch (...) {
    status = grpc::Status(grpc::StatusCode::INTERNAL, "internal error");
  }
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  reactor->Finish(status);
  return reactor;
}

}  // namespace

#define QEL_DEVNODE_SERVICE_METHOD(Name, Req, Resp)                                    \
  grpc::ServerUnaryReactor* GreeterService::Name(grpc::CallbackServerContext* context, \
                                                 const ::message::Req* request,        \
                                                 ::message::Resp* response) {          \
    return finish(context, [&] { return backend_.Name(*request, response); });         \
  }
QEL_NODE_RPCS(QEL_DEVNODE_SERVICE_METHOD)
#undef QEL_DEVNODE_SERVICE_METHOD

}  // namespace qel::devnode
