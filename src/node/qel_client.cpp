#include "node/qel_client.hpp"

#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_unary_call.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "node/grpc_frame.hpp"
#include "node/h2_transport.hpp"
#include "node/status_text.hpp"

namespace qel::node {
namespace {

// What a completion queue hands back: a call that has ended.
class CallTag {
 public:
  virtual void finish() = 0;

 protected:
  ~CallTag() = default;
};

// The completion queue of every client's calls, drained by a thread of its
// own. One: with two, every reply also made one queue's thread wake the
// other (gRPC's poller hand-off), a wake-up on the path of each call that
// cost more than the second thread gave. A call waits on its
// queue for no thread, so these serve thousands of calls at once, and far
// more cheaply than gRPC's callback interface with its pool of polling
// threads. Made on first use and never destroyed, like gRPC's own threads:
// a client may go while its calls are still out, and they end on these
// threads.
class CallQueues {
 public:
  static CallQueues& instance() {
    static CallQueues* const queues = new CallQueues;
    return *queues;
  }

  grpc::CompletionQueue* next() {
    return queues_[turn_.fetch_add(1, std::memory_order_relaxed) % queues_.size()].get();
  }

 private:
  CallQueues() {
    constexpr unsigned count = 1;
    for (unsigned i = 0; i < count; ++i) {
      queues_.push_back(std::make_unique<grpc::CompletionQueue>());
      std::thread([queue = queues_.back().get()] { drain(*queue); }).detach();
    }
  }

  static void drain(grpc::CompletionQueue& queue) {
    void* tag = nullptr;
    bool ok = false;
    while (queue.Next(&tag, &ok)) static_cast<CallTag*>(tag)->finish();
  }

  std::vector<std::unique_ptr<grpc::CompletionQueue>> queues_;
  std::atomic<std::size_t> turn_{0};
};

// Hears on which node a call ended and how (the client's connections).
class NodeOutcomes {
 public:
  virtual void ended(std::size_t node, grpc::StatusCode code) const = 0;

 protected:
  ~NodeOutcomes() = default;
};

// Everything one call needs until its completion queue reports its end.
template <class Req, class Resp>
class PendingCall final : public CallTag {
 public:
  PendingCall(std::string_view rpc, const Req& request, DoneWithSlot<Resp> done, CallRecord* record,
              std::shared_ptr<const CallObserver> observer)
      : rpc_(rpc),
        request_(request),
        done_(std::move(done)),
        record_(record),
        observer_(std::move(observer)) {}

  // Who hears how the call ended on which node, before the caller does.
  void endsInto(std::shared_ptr<const NodeOutcomes> outcomes, std::size_t node) {
    outcomes_ = std::move(outcomes);
    node_ = node;
  }

  // Starts the call on the slot the gate gave it.
  template <class Prepare>
  void start(Prepare prepare, const std::optional<std::chrono::milliseconds>& deadline,
             std::stop_token stop, CallGate::Slot slot) {
    slot_ = std::move(slot);
    if (deadline) context_.set_deadline(std::chrono::system_clock::now() + *deadline);
    // Before the call starts: once it has, it may end and go at any moment.
    // A stop already requested cancels it as soon as it exists.
    if (stop.stop_possible()) cancel_.emplace(std::move(stop), Cancel{&context_});
    reader_ = prepare(&context_, request_, CallQueues::instance().next());
    reader_->StartCall();
    reader_->Finish(&response_, &status_, this);
  }

  void finish() override {
    if (outcomes_ != nullptr) outcomes_->ended(node_, status_.error_code());
    if (observer_) (*observer_)(rpc_, status_.error_code());
    if (record_ != nullptr)
      record_->ended(status_.error_code(), status_.ok() ? response_.ByteSizeLong() : 0);
    // The call's context goes before the caller hears of the end: the
    // context holds the channel, and the caller may let the client go.
    auto done = std::move(done_);
    Result<Resp> result = status_.ok() ? Result<Resp>(std::move(response_))
                                       : Result<Resp>(Error(statusText(status_)));
    CallGate::Slot slot = std::move(slot_);
    delete this;
    done(std::move(result), std::move(slot));
  }

  // Its request went while the call waited for a slot: it never started.
  void refuse() {
    if (record_ != nullptr) record_->ended(grpc::StatusCode::CANCELLED);
    auto done = std::move(done_);
    delete this;
    done(Error(statusText(grpc::Status(grpc::StatusCode::CANCELLED,
                                       "the request went before its call started"))),
         nullptr);
  }

  // No node may take the call: it ends with `status` and never starts.
  void fail(const grpc::Status& status) {
    if (observer_) (*observer_)(rpc_, status.error_code());
    if (record_ != nullptr) record_->ended(status.error_code());
    auto done = std::move(done_);
    delete this;
    done(Error(statusText(status)), nullptr);
  }

 private:
  ~PendingCall() = default;

  std::string_view rpc_;
  grpc::ClientContext context_;
  Req request_;
  Resp response_;
  grpc::Status status_;
  std::unique_ptr<grpc::ClientAsyncResponseReader<Resp>> reader_;
  DoneWithSlot<Resp> done_;
  CallGate::Slot slot_;
  // Destroyed before the context (declared after it), and waits for a
  // cancellation that runs on another thread at that moment.
  struct Cancel {
    grpc::ClientContext* context;
    void operator()() const { context->TryCancel(); }
  };
  std::optional<std::stop_callback<Cancel>> cancel_;
  CallRecord* record_;
  std::shared_ptr<const CallObserver> observer_;
  std::shared_ptr<const NodeOutcomes> outcomes_;
  std::size_t node_ = 0;
};

// Resumes `handler` with the result of `start(callback)`, posted to the
// handler's executor. The call's slot is freed as the coroutine takes the
// result.
template <class Resp, class Handler, class Start>
void resumeByPost(Handler handler, Start& start) {
  struct Waiter {
    Handler handler;
    boost::asio::executor_work_guard<boost::asio::associated_executor_t<Handler>> work;
  };
  auto work = boost::asio::make_work_guard(handler);
  auto waiter = std::make_shared<Waiter>(Waiter{std::move(handler), std::move(work)});
  start([waiter](Result<Resp> result, CallGate::Slot slot) {
    auto executor = waiter->work.get_executor();
    boost::asio::post(executor,
                      [waiter, result = std::move(result), slot = std::move(slot)]() mutable {
                        slot.reset();
                        waiter->work.reset();
                        std::move(waiter->handler)(std::move(result));
                      });
  });
}

// Runs `start(callback)` and resumes the awaiting coroutine with the result,
// posted to the coroutine's executor.
template <class Resp, class Start>
boost::asio::awaitable<Result<Resp>> resumeOnExecutor(Start start) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result<Resp>)>(
      [start = std::move(start)](auto handler) mutable {
        resumeByPost<Resp>(std::move(handler), start);
      },
      boost::asio::use_awaitable);
}

// Runs `start(home, callback)` and resumes the awaiting coroutine with the
// result: inline when its loop runs on this thread (`home`; the call ends
// on that loop), else posted to its executor (home null).
template <class Resp, class Start>
boost::asio::awaitable<Result<Resp>> resumeOnLoop(Start start) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result<Resp>)>(
      [start = std::move(start)](auto handler) mutable {
        using Handler = decltype(handler);
        boost::asio::io_context* home =
            H2Transport::runningLoop(boost::asio::get_associated_executor(handler));
        if (home == nullptr) {
          auto withoutHome = [&start](DoneWithSlot<Resp> done) { start(nullptr, std::move(done)); };
          return resumeByPost<Resp>(std::move(handler), withoutHome);
        }
        auto waiter = std::make_shared<Handler>(std::move(handler));
        start(home, [waiter](Result<Resp> result, CallGate::Slot slot) {
          slot.reset();
          std::move (*waiter)(std::move(result));
        });
      },
      boost::asio::use_awaitable);
}

}  // namespace

void CallRecord::ended(grpc::StatusCode code, std::size_t answerBytes) {
  answerBytes_.fetch_add(answerBytes, std::memory_order_relaxed);
  if (code == grpc::StatusCode::OK) return;
  int none = grpc::StatusCode::OK;
  first_.compare_exchange_strong(none, code, std::memory_order_relaxed);
}

std::optional<grpc::StatusCode> CallRecord::firstFailure() const {
  const int code = first_.load(std::memory_order_relaxed);
  if (code == grpc::StatusCode::OK) return std::nullopt;
  return static_cast<grpc::StatusCode>(code);
}

// The nodes' channels and stubs, the choice among them, and who hears of
// its changes.
struct QelClient::Connections final : NodeOutcomes {
  struct Node {
    Channels channels;
    std::vector<std::unique_ptr<::message::Greeter::Stub>> stubs;
    mutable std::atomic<std::size_t> turn{0};
  };

  Connections(DialledNodes dialled, std::function<void(std::size_t, grpc::StatusCode)> changed)
      : nodes(dialled.nodes.size()),
        choice(dialled.nodes.size(), dialled.balancing, dialled.downFor),
        nodeChanged(std::move(changed)) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].channels = std::move(dialled.nodes[i]);
      for (const auto& channel : nodes[i].channels) {
        nodes[i].stubs.push_back(::message::Greeter::NewStub(channel));
        all.push_back(channel);
      }
    }
  }

  // The node of the next call; none for a transfer when no node serves.
  std::optional<std::size_t> chooseNode(CallKind kind, std::optional<std::size_t> pinned) {
    if (pinned) return pinned;
    if (nodes.size() == 1) return 0;
    for (std::size_t tries = 0; tries < nodes.size(); ++tries) {
      const std::optional<std::size_t> node = choice.pick(kind);
      if (!node || !everyChannelFailing(*node)) return node;
      // Its every connection fails calls at once: it is down without a
      // call sent.
      ended(*node, grpc::StatusCode::UNAVAILABLE);
    }
    return choice.pick(kind);
  }

  bool everyChannelFailing(std::size_t node) const {
    const Channels& channels = nodes[node].channels;
    return std::all_of(channels.begin(), channels.end(), [](const auto& channel) {
      return channel->GetState(false) == GRPC_CHANNEL_TRANSIENT_FAILURE;
    });
  }

  // The stub of the node's next channel.
  ::message::Greeter::Stub* stubOf(std::size_t index) const {
    const Node& node = nodes[index];
    const std::size_t count = node.stubs.size();
    if (count == 1) return node.stubs.front().get();
    const std::size_t first = node.turn.fetch_add(1, std::memory_order_relaxed);
    // A channel in a transient failure fails its calls at once while another
    // may be up (one still waits out its reconnect backoff after the node
    // came back): pass it by unless every channel fails.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t channel = (first + i) % count;
      if (node.channels[channel]->GetState(false) != GRPC_CHANNEL_TRANSIENT_FAILURE)
        return node.stubs[channel].get();
    }
    return node.stubs[first % count].get();
  }

  void ended(std::size_t node, grpc::StatusCode code) const override {
    const std::optional<int> told = choice.reportCode(node, code);
    if (told && nodeChanged) nodeChanged(node, static_cast<grpc::StatusCode>(*told));
  }

  std::vector<Node> nodes;
  Channels all;
  mutable NodeChoice choice;
  const std::function<void(std::size_t, grpc::StatusCode)> nodeChanged;
};

namespace {

// The settings a client keeps and copies into every client made from it:
// the node-change callback lives with the nodes (or the transport) alone, so
// that a client made per request copies no callable and touches no count
// that other threads share.
ClientSettings kept(ClientSettings settings) {
  settings.nodeChanged = nullptr;
  return settings;
}

}  // namespace

QelClient::QelClient(std::shared_ptr<grpc::Channel> channel, ClientSettings settings,
                     CallObserver observer)
    : QelClient(std::vector{std::move(channel)}, settings, std::move(observer)) {}

QelClient::QelClient(std::vector<std::shared_ptr<grpc::Channel>> channels, ClientSettings settings,
                     CallObserver observer)
    : QelClient(DialledNodes{{std::move(channels)}}, std::move(settings), std::move(observer)) {}

std::shared_ptr<QelClient::Connections> QelClient::connect(DialledNodes nodes,
                                                           const ClientSettings& settings) {
  return std::make_shared<Connections>(std::move(nodes), settings.nodeChanged);
}

QelClient::QelClient(DialledNodes nodes, ClientSettings settings, CallObserver observer)
    : connections_(connect(std::move(nodes), settings)),
      settings_(kept(settings)),
      gate_(CallGate::make(settings.maxConcurrentCalls)),
      observer_(observer ? std::make_shared<const CallObserver>(std::move(observer)) : nullptr) {}

QelClient::QelClient(const QelClient& shared, ClientSettings settings)
    : connections_(shared.connections_),
      h2_(shared.h2_),
      settings_(kept(settings)),
      gate_(CallGate::make(settings.maxConcurrentCalls)),
      observer_(shared.observer_) {}

QelClient::QelClient(const QelClient& shared, std::size_t node, ClientSettings settings)
    : QelClient(shared, std::move(settings)) {
  pinned_ = node;
}

const std::vector<std::shared_ptr<grpc::Channel>>& QelClient::channels() const {
  return connections_->all;
}

std::size_t QelClient::nodeCount() const {
  return h2_ ? h2_->nodes().size() : connections_->nodes.size();
}

bool QelClient::serving(std::size_t node) const {
  return h2_ ? h2_->serving(node) : connections_->choice.serving(node);
}

QelClient::QelClient(std::shared_ptr<H2Transport> transport, ClientSettings settings,
                     CallObserver observer)
    : connections_(connect(DialledNodes{}, {})),
      h2_(std::move(transport)),
      settings_(kept(settings)),
      gate_(CallGate::make(settings.maxConcurrentCalls)),
      observer_(observer ? std::make_shared<const CallObserver>(std::move(observer)) : nullptr) {}

QelClient::QelClient(const QelClient& base, std::stop_token stop)
    : connections_(base.connections_),
      h2_(base.h2_),
      settings_(base.settings_),
      gate_(base.gate_),
      stop_(std::move(stop)),
      record_(base.record_),
      observer_(base.observer_),
      pinned_(base.pinned_) {}

void QelClient::prepareLoop(boost::asio::io_context& loop) const {
  if (h2_) h2_->prepareLoop(loop);
}

QelClient QelClient::cancelledBy(std::stop_token stop) const {
  return QelClient(*this, std::move(stop));
}

QelClient::QelClient(const QelClient& shared, CallRecord& record)
    : connections_(shared.connections_),
      h2_(shared.h2_),
      settings_(shared.settings_),
      gate_(shared.gate_),
      stop_(shared.stop_),
      record_(&record),
      observer_(shared.observer_),
      pinned_(shared.pinned_) {}

template <class Rpc, class Invoke>
void QelClient::start(Invoke invoke, const typename Rpc::Request& request,
                      DoneWithSlot<typename Rpc::Response> done) const {
  using Req = typename Rpc::Request;
  using Resp = typename Rpc::Response;
  auto* call = new PendingCall<Req, Resp>(Rpc::name, request, std::move(done), record_, observer_);
  // What the call needs when it starts later, out of the gate's queue: this
  // client may be gone by then.
  auto deadline =
      Rpc::kind == RpcKind::Submit ? settings_.transferDeadline : settings_.callDeadline;
  const CallKind kind = Rpc::kind == RpcKind::Submit ? CallKind::Transfer : CallKind::Read;
  gate_->enter(stop_, [call, invoke, connections = connections_, deadline, stop = stop_, kind,
                       pinned = pinned_](CallGate::Slot slot) {
    if (!slot) return call->refuse();
    // Chosen as the call starts, not as it queued: marks may have changed.
    const std::optional<std::size_t> node = connections->chooseNode(kind, pinned);
    if (!node) return call->fail(grpc::Status(grpc::StatusCode::UNAVAILABLE, "no node is serving"));
    call->endsInto(connections, *node);
    call->start(
        [&](grpc::ClientContext* context, const Req& copy, grpc::CompletionQueue* queue) {
          return invoke(connections->stubOf(*node), context, copy, queue);
        },
        deadline, stop, std::move(slot));
  });
}

template <class Resp>
void QelClient::startH2(std::string_view rpc, bool submits,
                        const google::protobuf::Message& request, boost::asio::io_context* home,
                        DoneWithSlot<Resp> done) const {
  const CallKind kind = submits ? CallKind::Transfer : CallKind::Read;
  std::string framed;
  appendGrpcFrame(framed, request.SerializeAsString());
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (const auto& limit = submits ? settings_.transferDeadline : settings_.callDeadline)
    deadline = std::chrono::steady_clock::now() + *limit;
  gate_->enter(stop_, [transport = h2_, home, rpc, framed = std::move(framed), deadline,
                       stop = stop_, kind, pinned = pinned_, record = record_, observer = observer_,
                       done = std::move(done)](CallGate::Slot slot) mutable {
    if (!slot) {
      auto refuse = [record, done = std::move(done)] {
        if (record != nullptr) record->ended(grpc::StatusCode::CANCELLED);
        done(Error(statusText(grpc::Status(grpc::StatusCode::CANCELLED,
                                           "the request went before its call started"))),
             nullptr);
      };
      // Never inside the caller's own start.
      if (home != nullptr) return boost::asio::post(*home, std::move(refuse));
      return refuse();
    }
    transport->call(
        home, std::string(methodPathPrefix) + std::string(rpc), std::move(framed), deadline,
        std::move(stop), kind, pinned,
        [rpc, record, observer, done = std::move(done), slot = std::move(slot)](
            GrpcStatus status, std::string message) mutable {
          Resp response;
          if (status.code == grpc_code::ok && !response.ParseFromString(message))
            status = {grpc_code::internal, "Failed to parse server response"};
          const auto code = static_cast<grpc::StatusCode>(status.code);
          if (observer) (*observer)(rpc, code);
          if (record != nullptr)
            record->ended(code, status.code == grpc_code::ok ? message.size() : 0);
          Result<Resp> result =
              status.code == grpc_code::ok
                  ? Result<Resp>(std::move(response))
                  : Result<Resp>(Error(statusText(grpc::Status(code, std::move(status.message)))));
          done(std::move(result), std::move(slot));
        });
  });
}

#define QEL_NODE_CLIENT_DEFINE(Name, Req, Resp, ...)                                               \
  namespace {                                                                                      \
  constexpr auto invoke##Name = [](auto* stub, auto&&... args) {                                   \
    return stub->PrepareAsync##Name(args...);                                                      \
  };                                                                                               \
  }                                                                                                \
  void QelClient::Name(const ::message::Req& request, Callback<::message::Resp> done) const {      \
    if (h2_)                                                                                       \
      return startH2<::message::Resp>(                                                             \
          #Name, rpc::Name::kind == RpcKind::Submit, request, nullptr,                             \
          [done = std::move(done)](Result<::message::Resp> result, CallGate::Slot) {               \
            done(std::move(result));                                                               \
          });                                                                                      \
    start<rpc::Name>(invoke##Name, request,                                                        \
                     [done = std::move(done)](Result<::message::Resp> result, CallGate::Slot) {    \
                       done(std::move(result));                                                    \
                     });                                                                           \
  }                                                                                                \
  boost::asio::awaitable<Result<::message::Resp>> QelClient::Name(const ::message::Req& request)   \
      const {                                                                                      \
    if (h2_)                                                                                       \
      return resumeOnLoop<::message::Resp>(                                                        \
          [this, request](boost::asio::io_context* home, DoneWithSlot<::message::Resp> done) {     \
            startH2<::message::Resp>(#Name, rpc::Name::kind == RpcKind::Submit, request, home,     \
                                     std::move(done));                                             \
          });                                                                                      \
    return resumeOnExecutor<::message::Resp>([this, request](DoneWithSlot<::message::Resp> done) { \
      start<rpc::Name>(invoke##Name, request, std::move(done));                                    \
    });                                                                                            \
  }
QEL_NODE_RPCS(QEL_NODE_CLIENT_DEFINE)
#undef QEL_NODE_CLIENT_DEFINE

}  // namespace qel::node
