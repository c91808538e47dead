#include "api/http/dispatch.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/http/budget_wait.hpp"
#include "api/http/pages.hpp"
#include "api/http/recovery.hpp"
#include "api/http/target.hpp"
#include "api/http/throw_trace.hpp"

namespace qel::api {
namespace {

// The route of a request, and where its parameters are; or the error page
// of a request that finds none.
struct Resolved {
  const Route* route = nullptr;
  std::string path;             // percent-decoded
  std::string_view parameters;  // a view into the target or the body
  std::optional<HttpReply> refusal;
};

Resolved refused(unsigned status, const Route* route = nullptr) {
  Resolved resolved;
  resolved.route = route;
  resolved.refusal = errorPage(status);
  return resolved;
}

Resolved resolve(const Router& router, HttpVerb method, std::string_view target, BodyView body) {
  if (!isHttpMethod(method)) return refused(405);
  std::optional<HttpTarget> parts = splitTarget(target);
  if (!parts) return refused(400);
  Resolved resolved;
  resolved.route = router.find(parts->path, method);
  if (!resolved.route) return refused(404);
  if (method == HttpVerb::post && !isFormContentType(body.contentType))
    return refused(415, resolved.route);
  resolved.path = std::move(parts->path);
  resolved.parameters = method == HttpVerb::post ? body.bytes : parts->query;
  return resolved;
}

boost::asio::awaitable<HttpReply> runRoute(const Route& route, std::string path,
                                           std::string_view parameters, std::string_view runMode,
                                           std::stop_token clientGone) {
  ControllerContext context(path, parameters, runMode, std::move(clientGone));
  std::optional<std::string> failure;
  std::vector<std::string> frames;
  try {
    clearLastThrow();
    co_await route.handler(context);
  } catch (...) {
    failure = describeCurrentException();
    frames = lastThrowFrames();
  }
  if (!failure && !context.replied()) failure = "handler " + route.handlerName + " gave no reply";
  co_return failure ? recoverHandler(path, *failure, frames, runMode) : *context.takeReply();
}

// The route's handler within the reply budget: charged what the route's
// requests take before it runs (waiting a little for room; the JSON 503 when
// that does not fit), then what its reply takes. What the handler held beside the reply has gone
// by then, but teaches the route's estimate what its next requests will hold while they run.
boost::asio::awaitable<ChargedReply> runCharged(const Router& router, const Route& route,
                                                std::string path, std::string_view parameters,
                                                std::string_view runMode,
                                                std::stop_token clientGone) {
  ChargedReply out;
  ReplyBudget& budget = *router.replyBudget();
  out.charge = co_await chargeWhenRoom(
      budget, [&budget, &route] { return budget.advanceFor(route.replySize->bytes()); },
      clientGone);
  if (!out.charge.charged()) {
    budget.countRefusal();
    out.reply = busyReply();
    co_return out;
  }
  out.reply = co_await runRoute(route, std::move(path), parameters, runMode, std::move(clientGone));
  // Held from here on: the reply and its head.
  const std::size_t size = out.reply.body.size() + kLeastReplyEstimate;
  route.replySize->observe(size + out.reply.workingBytes);
  out.charge.resize(size);
  co_return out;
}

}  // namespace

boost::asio::awaitable<ChargedReply> dispatchCharged(const Router& router, HttpVerb method,
                                                     std::string_view target,
                                                     std::string_view runMode, BodyView body,
                                                     std::stop_token clientGone) {
  const auto started = std::chrono::steady_clock::now();
  Resolved resolved = resolve(router, method, target, body);
  ChargedReply out;
  if (resolved.refusal)
    out.reply = std::move(*resolved.refusal);
  else
    out = co_await runCharged(router, *resolved.route, std::move(resolved.path),
                              resolved.parameters, runMode, std::move(clientGone));
  out.route = resolved.route;
  if (const ReplyObserver& observer = router.replyObserver())
    observer(resolved.route, out.reply, std::chrono::steady_clock::now() - started);
  co_return out;
}

}  // namespace qel::api
