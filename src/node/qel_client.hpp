#pragma once
// The client of service Greeter (the service's `qelClient`): plaintext
// channels (one or several connections to each node, node/channel.hpp)
// that every caller shares, and one operation per rpc in two forms:
//
//   client.GetMaxBlockHeight(req, [](Result<message::res_max_blockHeight> r) {...});
//   Result<message::res_max_blockHeight> r = co_await client.GetMaxBlockHeight(req);
//
// The callback form never blocks; its callback runs on one of the threads
// that drain the calls' completion queues and must not wait there for long.
// The coroutine form resumes the coroutine on its own executor, never on
// such a thread; the executor's context is kept busy while the call is
// out, and must outlive it.
//
// On the HTTP/2 transport instead (NodeTransport = h2, node/h2_transport.hpp)
// the calls and texts are the same; a coroutine on an io_context run by its
// own thread calls over that loop's connection and resumes inline on it, and
// the callback form's callback runs on the transport's own thread.
//
// A call sends its request to "/message.Greeter/<rpc>" once and gives the
// response or, for any transport or status error, the Error
// "rpc error: code = <CodeName> desc = <status message>". It never retries,
// sends no metadata and, unless ClientSettings asks for one, no deadline
// (the reading calls and the submitting ones each have their own).
// With ClientSettings::maxConcurrentCalls, calls beyond that many wait in
// order for one to end (node/call_gate.hpp); a waiting call whose stop token
// is requested ends at once with "rpc error: code = Canceled desc = ...".
// With several nodes each call goes to the node the client's NodeChoice
// picks (node/node_choice.hpp; on the HTTP/2 transport the transport's)
// and tells it how it ended: a node whose call times out or finds it unavailable gets no new
// call for a while. A transfer with every node marked down fails at once
// with "rpc error: code = Unavailable desc = no node is serving", never
// reaching a node. Inside a node, the calls take its channels in turn.
// The request is copied; the caller's message may go away at once. The
// client must outlive the calls it started (the service's lives as long as
// the process).

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <grpcpp/channel.h>
#include <grpcpp/support/status_code_enum.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "node/call_gate.hpp"
#include "node/channel.hpp"
#include "node/node_choice.hpp"
#include "node/rpcs.hpp"

namespace qel::node {

class H2Transport;

template <class Response>
using Callback = std::function<void(Result<Response>)>;
// The same with the call's slot of the gate, freed when the last copy goes.
template <class Response>
using DoneWithSlot = std::function<void(Result<Response>, CallGate::Slot)>;

struct ClientSettings {
  // Deadline of every call that reads (queries, lookups), counted from its
  // start; none when empty.
  std::optional<std::chrono::milliseconds> callDeadline;
  // Deadline of the calls that submit a transaction (RpcKind::Submit);
  // none when empty. Such a call cut off by its deadline may still be
  // applied by the node: its outcome is unknown, not failed.
  std::optional<std::chrono::milliseconds> transferDeadline;
  // Calls out to the node at once (node/call_gate.hpp), shared by the
  // client and its cancelledBy copies; more wait in order. 0: no bound.
  std::size_t maxConcurrentCalls = 0;
  // Told when a node is marked down (with the code of the call that did
  // it) or serves again (OK), once per change, on the thread that ends the
  // call. Never with one node. Kept by the first client on the nodes; on
  // the HTTP/2 transport it is the transport's (H2NodeChoosing), given as
  // the transport is made.
  std::function<void(std::size_t node, grpc::StatusCode code)> nodeChanged = {};
};

// Told of the end of every call of a client (and of the clients made from
// it), on the thread that ends it: the rpc's name and its status code. Must
// return at once.
using CallObserver = std::function<void(std::string_view rpc, grpc::StatusCode code)>;

// How the calls made for one request ended: the code of the first that
// failed, and the bytes of the answers. Written on the threads that end the
// calls, read by the request once its calls are over.
class CallRecord {
 public:
  // `answerBytes`: the size of the call's answer as it came (0 when failed).
  void ended(grpc::StatusCode code, std::size_t answerBytes = 0);
  // None while every call has succeeded (or none was made).
  std::optional<grpc::StatusCode> firstFailure() const;
  // Of every call's answer together.
  std::size_t answerBytes() const { return answerBytes_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> first_{grpc::StatusCode::OK};
  std::atomic<std::size_t> answerBytes_{0};
};

class QelClient {
 public:
  // `observer`, when not empty, is told of every call's end; it goes when
  // the client and the last call it told of have gone.
  explicit QelClient(std::shared_ptr<grpc::Channel> channel, ClientSettings settings = {},
                     CallObserver observer = {});
  // One node on these channels (at least one).
  explicit QelClient(std::vector<std::shared_ptr<grpc::Channel>> channels,
                     ClientSettings settings = {}, CallObserver observer = {});
  // The dialled nodes, chosen among under their balancing.
  explicit QelClient(DialledNodes nodes, ClientSettings settings = {}, CallObserver observer = {});
  // A client over the HTTP/2 transport (node/h2_transport.hpp): the same
  // calls and error texts; a coroutine on an HTTP thread's loop calls over
  // that loop's own connection and resumes inline.
  explicit QelClient(std::shared_ptr<H2Transport> transport, ClientSettings settings = {},
                     CallObserver observer = {});
  // `shared`'s nodes, channels (or transport), choice and observer under
  // other settings (their nodeChanged is not looked at).
  QelClient(const QelClient& shared, ClientSettings settings);
  // The same, every call to node `node` only, whatever its mark, still
  // telling the choice how it ended: the watch loop asks each node so.
  QelClient(const QelClient& shared, std::size_t node, ClientSettings settings);
  // A client for one request: `shared`'s channel, settings and stop token,
  // and every call it makes also ends into `record`, which must outlive the
  // calls.
  QelClient(const QelClient& shared, CallRecord& record);
  QelClient(const QelClient&) = delete;
  QelClient& operator=(const QelClient&) = delete;

  // The same client (channel, stub, settings) whose calls are cancelled
  // (ClientContext::TryCancel) once `stop` is requested: a call then ends
  // with "rpc error: code = Canceled desc = ...". A request binds its calls
  // to the life of its HTTP client this way. Cheap: nothing is copied but
  // two shared pointers.
  QelClient cancelledBy(std::stop_token stop) const;

#define QEL_NODE_CLIENT_DECLARE(Name, Req, Resp, ...)                             \
  void Name(const ::message::Req& request, Callback<::message::Resp> done) const; \
  boost::asio::awaitable<Result<::message::Resp>> Name(const ::message::Req& request) const;
  QEL_NODE_RPCS(QEL_NODE_CLIENT_DECLARE)
#undef QEL_NODE_CLIENT_DECLARE

  // Every node's channels together, in target order. Empty for a client
  // on the HTTP/2 transport.
  const std::vector<std::shared_ptr<grpc::Channel>>& channels() const;
  // The nodes of the target (on gRPC channels: the dialled ones).
  std::size_t nodeCount() const;
  // Not marked down by the choice (node/node_choice.hpp).
  bool serving(std::size_t node) const;
  // The observer of this client's calls (empty when none), for a client
  // made beside it whose calls count with its own.
  CallObserver callObserver() const {
    return observer_ ? *observer_ : CallObserver();
  }
  // Starts the connections of `loop` ahead of its first call, when the
  // client is on the HTTP/2 transport (see H2Transport::prepareLoop);
  // nothing on gRPC channels.
  void prepareLoop(boost::asio::io_context& loop) const;
  // Null for a client on gRPC channels.
  const std::shared_ptr<H2Transport>& h2Transport() const {
    return h2_;
  }

 private:
  // Starts one call; `invoke` hands it to the stub's async interface.
  template <class Rpc, class Invoke>
  void start(Invoke invoke, const typename Rpc::Request& request,
             DoneWithSlot<typename Rpc::Response> done) const;

  QelClient(const QelClient& base, std::stop_token stop);

  // The HTTP/2 form of start(): `home` is the caller's loop when it runs
  // on this thread (node/h2_transport.hpp), else null; `submits`: the rpc
  // hands the node a transaction (its deadline is the transfers').
  template <class Resp>
  void startH2(std::string_view rpc, bool submits, const google::protobuf::Message& request,
               boost::asio::io_context* home, DoneWithSlot<Resp> done) const;

  // The nodes' channels, stubs and choice, shared with the clients made
  // from this one.
  struct Connections;
  static std::shared_ptr<Connections> connect(DialledNodes nodes, const ClientSettings& settings);

  std::shared_ptr<Connections> connections_;
  std::shared_ptr<H2Transport> h2_;
  ClientSettings settings_;
  std::shared_ptr<CallGate> gate_;
  std::stop_token stop_;
  CallRecord* record_ = nullptr;
  // Shared with the calls, which may end after the client has gone.
  std::shared_ptr<const CallObserver> observer_;
  // The one node every call goes to; none: the choice picks.
  std::optional<std::size_t> pinned_;
};

}  // namespace qel::node
