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
};

// Runs `start(callback)` and resumes the awaiting coroutine with the result,
// posted to the coroutine's executor. The call's slot is freed as the
// coroutine takes the result.
template <class Resp, class Start>
boost::asio::awaitable<Result<Resp>> resumeOnExecutor(Start start) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result<Resp>)>(
      [start = std::move(start)](auto handler) mutable {
        using Handler = decltype(handler);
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

QelClient::QelClient(std::shared_ptr<grpc::Channel> channel, ClientSettings settings,
                     CallObserver observer)
    : QelClient(std::vector{std::move(channel)}, settings, std::move(observer)) {}

std::shared_ptr<const QelClient::Connections> QelClient::connect(
    std::vector<std::shared_ptr<grpc::Channel>> channels) {
  auto connections = std::make_shared<Connections>();
  connections->channels = std::move(channels);
  for (const auto& channel : connections->channels)
    connections->stubs.push_back(::message::Greeter::NewStub(channel));
  return connections;
}

QelClient::QelClient(std::vector<std::shared_ptr<grpc::Channel>> channels, ClientSettings settings,
                     CallObserver observer)
    : connections_(connect(std::move(channels))),
      settings_(settings),
      gate_(CallGate::make(settings.maxConcurrentCalls)),
      observer_(observer ? std::make_shared<const CallObserver>(std::move(observer)) : nullptr) {}

::message::Greeter::Stub* QelClient::Connections::nextStub() const {
  const std::size_t count = stubs.size();
  if (count == 1) return stubs.front().get();
  const std::size_t first = turn.fetch_add(1, std::memory_order_relaxed);
  // A channel in a transient failure fails its calls at once while another
  // may be up (one still waits out its reconnect backoff after a node came
  // back or took over): pass it by unless every channel fails.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = (first + i) % count;
    if (channels[index]->GetState(false) != GRPC_CHANNEL_TRANSIENT_FAILURE)
      return stubs[index].get();
  }
  return stubs[first % count].get();
}

QelClient::QelClient(const QelClient& base, std::stop_token stop)
    : connections_(base.connections_),
      settings_(base.settings_),
      gate_(base.gate_),
      stop_(std::move(stop)),
      record_(base.record_),
      observer_(base.observer_) {}

QelClient QelClient::cancelledBy(std::stop_token stop) const {
  return QelClient(*this, std::move(stop));
}

QelClient::QelClient(const QelClient& shared, CallRecord& record)
    : connections_(shared.connections_),
      settings_(shared.settings_),
      gate_(shared.gate_),
      stop_(shared.stop_),
      record_(&record),
      observer_(shared.observer_) {}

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
  gate_->enter(stop_, [call, invoke, connections = connections_, deadline,
                       stop = stop_](CallGate::Slot slot) {
    if (!slot) return call->refuse();
    call->start(
        [&](grpc::ClientContext* context, const Req& copy, grpc::CompletionQueue* queue) {
          return invoke(connections->nextStub(), context, copy, queue);
        },
        deadline, stop, std::move(slot));
  });
}

#define QEL_NODE_CLIENT_DEFINE(Name, Req, Resp, ...)                                               \
  namespace {                                                                                      \
  constexpr auto invoke##Name = [](auto* stub, auto&&... args) {                                   \
    return stub->PrepareAsync##Name(args...);                                                      \
  };                                                                                               \
  }                                                                                                \
  void QelClient::Name(const ::message::Req& request, Callback<::message::Resp> done) const {      \
    start<rpc::Name>(invoke##Name, request,                                                        \
                     [done = std::move(done)](Result<::message::Resp> result, CallGate::Slot) {    \
                       done(std::move(result));                                                    \
                     });                                                                           \
  }                                                                                                \
  boost::asio::awaitable<Result<::message::Resp>> QelClient::Name(const ::message::Req& request)   \
      const {                                                                                      \
    return resumeOnExecutor<::message::Resp>([this, request](DoneWithSlot<::message::Resp> done) { \
      start<rpc::Name>(invoke##Name, request, std::move(done));                                    \
    });                                                                                            \
  }
QEL_NODE_RPCS(QEL_NODE_CLIENT_DEFINE)
#undef QEL_NODE_CLIENT_DEFINE

}  // namespace qel::node
