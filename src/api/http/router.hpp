#pragma once
// The route table: exact paths, matched with their letter case, each with a
// method mapping "METHOD:Handler" (for example "GET:GetBalance") so that
// only requests of that method reach the handler. Filled at start-up, read
// without locks while serving.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/http/controller.hpp"
#include "api/http/method.hpp"
#include "api/http/reply_budget.hpp"
#include "api/http/reply_estimate.hpp"
#include "common/result.hpp"

// <utility> above comes first: Boost 1.74's coroutine support needs it.
#include <boost/asio/awaitable.hpp>

namespace qel::api {

// Runs one request on a controller of its own, which replies through the context.
using RouteHandler = std::function<boost::asio::awaitable<void>(ControllerContext&)>;

struct Route {
  std::string path;
  std::string mapping;      // as registered, e.g. "GET:GetBalance"
  HttpVerb method;          // from the mapping
  std::string handlerName;  // from the mapping
  RouteHandler handler;
  // Also takes POST with the same parameters in a form body
  // (api/http/form_body.hpp), when the service accepts form bodies.
  bool acceptsForm = false;
  // What the route's requests take, charged to the reply budget before its
  // handler runs (api/http/reply_estimate.hpp). Shared by the copies of the
  // route.
  std::shared_ptr<ReplySizeEstimate> replySize = std::make_shared<ReplySizeEstimate>();
};

// Told of every reply that the router's requests get: the route that took
// the request (null when none did), the reply, and the time it took.
using ReplyObserver =
    std::function<void(const Route* route, const HttpReply& reply, std::chrono::nanoseconds)>;

class Router {
 public:
  // The mapping is one of HTTP's method names in capitals, ":" and a
  // non-empty handler name. Errors: "invalid route path " + path (not
  // beginning with "/"), "invalid method mapping " + mapping, "duplicate
  // route " + path.
  Status add(std::string path, std::string mapping, RouteHandler handler);

  // The route of this path and method, or null. POST finds the routes that
  // accept forms too.
  const Route* find(std::string_view path, HttpVerb method) const;

  // Lets the route of `path` take POST forms as well. Error "no route " + path.
  Status acceptForm(std::string_view path);

  // Tells that the route of `path` may give replies as large as any (a
  // listing): until it has been served, its requests are charged the most
  // that any request is. Error "no route " + path.
  Status expectLargeReplies(std::string_view path);

  // In the order they were added.
  const std::vector<Route>& routes() const { return routes_; }

  // Set at start-up, before serving; a later call replaces the observer.
  void setReplyObserver(ReplyObserver observer) { observer_ = std::move(observer); }
  const ReplyObserver& replyObserver() const { return observer_; }

  // The router's requests from the moment they have been read until their
  // reply is out (or their connection has gone), counted by the frame's
  // connections; the drain and the metrics read it. Shared, so that whoever
  // reports the count may outlive the router.
  std::shared_ptr<std::atomic<std::int64_t>> requestsInFlight() const { return inFlight_; }

  // The bytes of the router's replies held for clients (api/http/reply_budget.hpp);
  // its capacity is set at start-up. Shared like the count above.
  std::shared_ptr<ReplyBudget> replyBudget() const { return replyBudget_; }

 private:
  std::vector<Route> routes_;
  ReplyObserver observer_;
  std::shared_ptr<std::atomic<std::int64_t>> inFlight_ =
      std::make_shared<std::atomic<std::int64_t>>(0);
  std::shared_ptr<ReplyBudget> replyBudget_ = std::make_shared<ReplyBudget>();
};

// A handler that makes a fresh controller C(context, args...) for each
// request and runs `method` on it. The arguments are held by reference and
// must outlive the router.
template <class C, class... Args>
boost::asio::awaitable<void> runOnController(ControllerContext& context,
                                             boost::asio::awaitable<void> (C::*method)(),
                                             Args&... args) {
  C controller(context, args...);
  co_await (controller.*method)();
}

template <class C, class... Args>
RouteHandler controllerRoute(boost::asio::awaitable<void> (C::*method)(), Args&... args) {
  return [method, &args...](ControllerContext& context) {
    return runOnController<C, Args...>(context, method, args...);
  };
}

}  // namespace qel::api
