/*
 * Answers each Greeter call by running the backend method of the same name, after asking the fault
 * injector whether the call meets a fault. The methods are generated from the rpc list and go
 * through serve, which finishes the call's reactor at once or leaves that to the injector.
 */
#include "devnode/greeter_service.hpp"

#include <exception>
#include <optional>
#include <string>

namespace qel::devnode {
namespace {

// Runs one backend method; an exception (a bug, or memory running out)
// becomes INTERNAL instead of ending the node.
template <class Run>
grpc::Status guarded(Run& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return grpc::Status(grpc::StatusCode::INTERNAL, std::string("internal error: ") + e.what());
  } catch (...) {
    return grpc::Status(grpc::StatusCode::INTERNAL, "internal error");
  }
}

// Finish must be called exactly once on each path, and `request` and `response`, which `run`
// points to, live only until then. `run` is captured by value because a delayed call ends after
// serve has returned.
template <class Run>
grpc::ServerUnaryReactor* serve(grpc::CallbackServerContext* context, FaultInjector* faults,
                                std::string_view rpc, Run run) {
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  std::optional<FaultInjector::Action> action;
  if (faults != nullptr) action = faults->onCall(rpc);
  if (!action) {
    reactor->Finish(guarded(run));
    return reactor;
  }
  auto end = [context, reactor, faults, run, action = *action](bool stopping) mutable {
    // The injector passes true when it stops during the wait; the backend is then not run, even
    // for a plain delay.
    if (stopping) {
      reactor->Finish(
          grpc::Status(grpc::StatusCode::UNAVAILABLE, "the development node is stopping"));
      return;
    }
    switch (action.end) {
      case FaultEnd::answer:
        reactor->Finish(guarded(run));
        break;
      case FaultEnd::fail:
        reactor->Finish(action.status);
        break;
      case FaultEnd::drop:
        // Cancelling resets the stream, but the reactor still needs its Finish for gRPC to release
        // the call.
        context->TryCancel();
        reactor->Finish(grpc::Status::CANCELLED);
        break;
      case FaultEnd::hang:
        // The reactor stays unfinished until the injector releases it with a status.
        faults->hold(action, [reactor](grpc::Status status) { reactor->Finish(status); });
        break;
    }
  };
  if (action->delay.count() > 0)
    faults->after(action->delay, std::move(end));
  else
    end(false);
  return reactor;
}

}  // namespace

// #Name is the text the injector looks rules up by, so a rule's rpc must be spelled like the
// method.
#define QEL_DEVNODE_SERVICE_METHOD(Name, Req, Resp, ...)                                   \
  grpc::ServerUnaryReactor* GreeterService::Name(grpc::CallbackServerContext* context,     \
                                                 const ::message::Req* request,            \
                                                 ::message::Resp* response) {              \
    return serve(context, faults_, #Name,                                                  \
                 [this, request, response] { return backend_.Name(*request, response); }); \
  }
QEL_NODE_RPCS(QEL_DEVNODE_SERVICE_METHOD)
#undef QEL_DEVNODE_SERVICE_METHOD

}  // namespace qel::devnode
