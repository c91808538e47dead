#include "api/http/dispatch.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/http/pages.hpp"
#include "api/http/recovery.hpp"
#include "api/http/target.hpp"
#include "api/http/throw_trace.hpp"

namespace qel::api {
namespace {

// Counts a request in its router's requests in flight while it lives: also
// one whose connection goes while its handler waits, until the handler ends.
class InFlight {
 public:
  explicit InFlight(const Router& router) : counter_(*router.requestsInFlight()) {
    counter_.fetch_add(1, std::memory_order_relaxed);
  }
  ~InFlight() { counter_.fetch_sub(1, std::memory_order_relaxed); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<std::int64_t>& counter_;
};

// `route` is set to the route that matched, if any.
boost::asio::awaitable<HttpReply> dispatchToRoute(const Router& router, HttpVerb method,
                                                  std::string_view target, std::string_view runMode,
                                                  BodyView body, std::stop_token clientGone,
                                                  const Route*& route) {
  if (!isHttpMethod(method)) co_return errorPage(405);
  std::optional<HttpTarget> parts = splitTarget(target);
  if (!parts) co_return errorPage(400);
  route = router.find(parts->path, method);
  if (!route) co_return errorPage(404);
  std::string_view parameters = parts->query;
  if (method == HttpVerb::post) {
    if (!isFormContentType(body.contentType)) co_return errorPage(415);
    parameters = body.bytes;
  }

  ControllerContext context(parts->path, parameters, runMode, std::move(clientGone));
  std::optional<std::string> failure;
  std::vector<std::string> frames;
  try {
    clearLastThrow();
    co_await route->handler(context);
  } catch (...) {
    failure = describeCurrentException();
    frames = lastThrowFrames();
  }
  if (!failure && !context.replied()) failure = "handler " + route->handlerName + " gave no reply";
  HttpReply reply =
      failure ? recoverHandler(parts->path, *failure, frames, runMode) : *context.takeReply();
  reply.nodeError = context.nodeError();
  co_return reply;
}

}  // namespace

boost::asio::awaitable<HttpReply> dispatchRequest(const Router& router, HttpVerb method,
                                                  std::string_view target, std::string_view runMode,
                                                  BodyView body, std::stop_token clientGone) {
  const auto started = std::chrono::steady_clock::now();
  const InFlight inFlight(router);
  const Route* route = nullptr;
  // With the reply budget spent, a request is not worth starting.
  HttpReply reply;
  if (router.replyBudget()->full())
    reply = errorPage(503);
  else
    reply = co_await dispatchToRoute(router, method, target, runMode, body, std::move(clientGone),
                                     route);
  if (const ReplyObserver& observer = router.replyObserver())
    observer(route, reply, std::chrono::steady_clock::now() - started);
  co_return reply;
}

}  // namespace qel::api
