#pragma once
// An in-process fake chain node for tests: a Greeter service on 127.0.0.1
// with a port the system picks. A test sets a handler per rpc and reads back
// the requests that arrived, in order; an rpc without a handler answers
// UNIMPLEMENTED "method <rpc> not implemented". stop() and start() take the
// node down and bring it back on the same port.
//
//   qel::test::FakeNode node;
//   node.on<rpc::GetAddressNonceAt>([](const message::req_nonce& req) {
//     message::respose_nonce reply;
//     reply.set_nonce(7);
//     return reply;                       // or a grpc::Status to fail
//   });
//   qel::node::QelClient client(qel::node::makeChannel(node.target()));

#include <grpcpp/server.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "node/rpcs.hpp"

namespace qel::test {

class FakeNode {
 public:
  // What a handler gives: the response, or a status (OK: an empty response).
  template <class Rpc>
  using Reply = std::variant<typename Rpc::Response, grpc::Status>;

  // Starts at once; a failure to listen fails the test.
  FakeNode();
  ~FakeNode();
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;

  // "127.0.0.1:<port>".
  std::string target() const;
  int port() const { return port_; }
  bool running() const;

  // Shuts the server down; calls in flight are cancelled.
  void stop();
  // Listens again on the same port; false (and a test failure) if it cannot.
  [[nodiscard]] bool start();

  // Sets the handler of one rpc. It may run on several server threads at
  // once, and returns a Response, a grpc::Status or a Reply<Rpc>.
  template <class Rpc, class F>
  void on(F handler) {
    setHandler(Rpc::name, [handler = std::move(handler)](const google::protobuf::Message& request,
                                                         google::protobuf::Message* response) {
      Reply<Rpc> reply = handler(static_cast<const typename Rpc::Request&>(request));
      if (auto* status = std::get_if<grpc::Status>(&reply)) return *status;
      *static_cast<typename Rpc::Response*>(response) =
          std::move(std::get<typename Rpc::Response>(reply));
      return grpc::Status::OK;
    });
  }

  // Sets the handler of an rpc that submits a transaction: every call is
  // answered with this hash.
  template <class Rpc>
  void answerHash(std::string hash) {
    on<Rpc>([hash = std::move(hash)](const typename Rpc::Request&) {
      typename Rpc::Response reply;
      reply.set_hash(hash);
      return reply;
    });
  }

  // The requests of one rpc, in the order they arrived.
  template <class Rpc>
  std::vector<typename Rpc::Request> requests() const {
    std::vector<typename Rpc::Request> out;
    std::lock_guard lock(mutex_);
    for (const auto& [name, request] : received_) {
      if (name == Rpc::name) out.push_back(static_cast<const typename Rpc::Request&>(*request));
    }
    return out;
  }

  // The names of the rpcs called, in the order they arrived.
  std::vector<std::string> calls() const;

  // Forgets the requests received so far (the peers stay).
  void forgetRequests();

  // The client ends ("ipv4:127.0.0.1:<port>") that called: one per
  // connection a client opened.
  std::set<std::string> peers() const;

  using Handler =
      std::function<grpc::Status(const google::protobuf::Message&, google::protobuf::Message*)>;

  // Records the request and runs the rpc's handler; the service calls it.
  grpc::Status dispatch(std::string_view rpc, const google::protobuf::Message& request,
                        google::protobuf::Message* response);

 private:
  class Service;

  void setHandler(std::string_view rpc, Handler handler);
  void recordPeer(const std::string& peer);
  bool listen(const std::string& address);

  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  // Read by tests on any thread while another may be restarting the node.
  std::atomic<int> port_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<std::pair<std::string, std::unique_ptr<google::protobuf::Message>>> received_;
  std::set<std::string> peers_;
};

// Sets the node's GetMaxBlockHeight to answer `height`.
void answerHeight(FakeNode& node, std::uint64_t height);

}  // namespace qel::test
