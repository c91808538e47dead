/*
 * Runs a gRPC server inside the test process and routes its calls into one dispatcher. A call
 * enters the service on a server thread, notes the caller's peer, stores a copy of the request and
 * runs the handler set for that rpc name. One mutex guards handlers, stored requests and peers.
 * The service object and these records outlive the server, so a stop followed by a start keeps
 * them.
 */
#include "support/fake_node.hpp"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>

#include <chrono>

namespace qel::test {

class FakeNode::Service final : public ::message::Greeter::Service {
 public:
  explicit Service(FakeNode& node) : node_(node) {}

// Makes one override per entry of QEL_NODE_RPCS; the stringized Name must equal the name on()
// registered, or the handler is not found.
#define QEL_FAKE_NODE_METHOD(Name, Req, Resp, ...)                               \
  grpc::Status Name(grpc::ServerContext* context, const ::message::Req* request, \
                    ::message::Resp* response) override {                        \
    node_.recordPeer(context->peer());                                           \
    return node_.dispatch(#Name, *request, response);                            \
  }
  QEL_NODE_RPCS(QEL_FAKE_NODE_METHOD)
#undef QEL_FAKE_NODE_METHOD

 private:
  FakeNode& node_;
};

FakeNode::FakeNode() : service_(std::make_unique<Service>(*this)) {
  if (!listen("127.0.0.1:0")) ADD_FAILURE() << "the fake node cannot listen on 127.0.0.1";
}

// The server stops before the members go, since a running call uses mutex_, handlers_ and
// service_.
FakeNode::~FakeNode() {
  stop();
}

void FakeNode::recordPeer(const std::string& peer) {
  std::lock_guard lock(mutex_);
  peers_.insert(peer);
}

std::set<std::string> FakeNode::peers() const {
  std::lock_guard lock(mutex_);
  return peers_;
}

void FakeNode::forgetRequests() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

std::string FakeNode::target() const {
  return "127.0.0.1:" + std::to_string(port_);
}

bool FakeNode::running() const {
  return server_ != nullptr;
}

void FakeNode::stop() {
  if (!server_) return;
  // A deadline of now cancels open calls, and Wait blocks until shutdown is complete, so a handler
  // must not call stop() itself. port_ is kept for start().
  server_->Shutdown(std::chrono::system_clock::now());
  server_->Wait();
  server_.reset();
}

bool FakeNode::start() {
  if (server_) return true;
  if (listen(target())) return true;
  ADD_FAILURE() << "the fake node cannot listen again on " << target();
  return false;
}

bool FakeNode::listen(const std::string& address) {
  grpc::ServerBuilder builder;
  int selected = 0;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &selected);
  builder.RegisterService(service_.get());
  auto server = builder.BuildAndStart();
  // server_ and port_ change only on success, so a failed restart can be tried again on the old
  // port.
  if (!server || selected == 0) return false;
  server_ = std::move(server);
  port_ = selected;
  return true;
}

std::vector<std::string> FakeNode::calls() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(received_.size());
  for (const auto& entry : received_) names.push_back(entry.first);
  return names;
}

void FakeNode::setHandler(std::string_view rpc, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.insert_or_assign(std::string(rpc), std::move(handler));
}

grpc::Status FakeNode::dispatch(std::string_view rpc, const google::protobuf::Message& request,
                                google::protobuf::Message* response) {
  // The handler is copied under the lock but run without it, so it can call back into the node and
  // parallel calls do not wait for each other.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // New() gives an empty message of the request's concrete type, which the static_cast in
    // requests() relies on.
    std::unique_ptr<google::protobuf::Message> copy(request.New());
    copy->CopyFrom(request);
    received_.emplace_back(std::string(rpc), std::move(copy));
    if (auto found = handlers_.find(rpc); found != handlers_.end()) handler = found->second;
  }
  if (!handler) {
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED,
                        "method " + std::string(rpc) + " not implemented");
  }
  return handler(request, response);
}

void answerHeight(FakeNode& node, std::uint64_t height) {
  node.on<node::rpc::GetMaxBlockHeight>([height](const message::req_max_blockHeight&) {
    message::res_max_blockHeight reply;
    reply.set_max_height(height);
    return reply;
  });
}

}  // namespace qel::test
