#include "node/qel_client.hpp"

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>

#include "node/status_text.hpp"

namespace qel::node {
namespace {

std::atomic<CallObserver> callObserver{nullptr};

// Everything one call needs until gRPC reports its end.
template <class Req, class Resp>
struct PendingCall {
  grpc::ClientContext context;
  Req request;
  Resp response;
  Callback<Resp> done;
};

// Runs `start(callback)` and resumes the awaiting coroutine with the result,
// posted to the coroutine's executor.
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
        start([waiter](Result<Resp> result) {
          auto executor = waiter->work.get_executor();
          boost::asio::post(executor, [waiter, result = std::move(result)]() mutable {
            waiter->work.reset();
            std::move(waiter->handler)(std::move(result));
          });
        });
      },
      boost::asio::use_awaitable);
}

// Runs `start(callback)` and waits on this thread for the result.
template <class Resp, class Start>
Result<Resp> waitHere(Start start) {
  auto promise = std::make_shared<std::promise<Result<Resp>>>();
  auto future = promise->get_future();
  start([promise](Result<Resp> result) { promise->set_value(std::move(result)); });
  return future.get();
}

}  // namespace

void setCallObserver(CallObserver observer) {
  callObserver.store(observer, std::memory_order_release);
}

QelClient::QelClient(std::shared_ptr<grpc::Channel> channel, ClientSettings settings)
    : channel_(std::move(channel)),
      stub_(::message::Greeter::NewStub(channel_)),
      settings_(settings) {}

template <class Req, class Resp, class Invoke>
void QelClient::start(std::string_view rpc, Invoke invoke, const Req& request,
                      Callback<Resp> done) const {
  auto call = std::make_shared<PendingCall<Req, Resp>>();
  call->request = request;
  call->done = std::move(done);
  if (settings_.callDeadline) {
    call->context.set_deadline(std::chrono::system_clock::now() + *settings_.callDeadline);
  }
  invoke(stub_->async(), &call->context, &call->request, &call->response,
         [call, rpc](grpc::Status status) mutable {
           if (CallObserver observe = callObserver.load(std::memory_order_acquire))
             observe(rpc, status.error_code());
           // The call's context goes before the caller hears of the end: the
           // context holds the channel, and the last holder of a channel must
           // not let it go on this gRPC thread, which the channel's end joins.
           auto finish = std::move(call->done);
           Result<Resp> result = status.ok() ? Result<Resp>(std::move(call->response))
                                             : Result<Resp>(Error(statusText(status)));
           call.reset();
           finish(std::move(result));
         });
}

#define QEL_NODE_CLIENT_DEFINE(Name, Req, Resp)                                                  \
  void QelClient::Name(const ::message::Req& request, Callback<::message::Resp> done) const {    \
    start(                                                                                       \
        #Name, [](auto* async, auto... args) { async->Name(std::move(args)...); }, request,      \
        std::move(done));                                                                        \
  }                                                                                              \
  boost::asio::awaitable<Result<::message::Resp>> QelClient::Name(const ::message::Req& request) \
      const {                                                                                    \
    return resumeOnExecutor<::message::Resp>(                                                    \
        [this, request](Callback<::message::Resp> done) { Name(request, std::move(done)); });    \
  }                                                                                              \
  Result<::message::Resp> QelClient::Name(const ::message::Req& request, Blocking) const {       \
    return waitHere<::message::Resp>(                                                            \
        [&](Callback<::message::Resp> done) { Name(request, std::move(done)); });                \
  }
QEL_NODE_RPCS(QEL_NODE_CLIENT_DEFINE)
#undef QEL_NODE_CLIENT_DEFINE

}  // namespace qel::node
