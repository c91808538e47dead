#pragma once
// One request through the route table: the reply for a method and target.
//
// A method name that HTTP does not define: 405 page. A target that is not
// a path: 400 page. A path not in the table, or a table path with another
// method: 404 page. A match runs the route's handler on a fresh controller;
// a handler that throws or gives no reply is recovered (api/http/recovery.hpp).
// A POST that finds a route (one that accepts forms) reads its parameters
// from the body instead of the query: 415 page unless the body is a form.
// A route's handler runs within the router's reply budget
// (api/http/reply_budget.hpp): when what the route's requests take does not
// fit within a short wait (api/http/budget_wait.hpp), the JSON 503 of
// api/http/pages.hpp and no handler runs; a reply the handler gave is
// sent, charged in full. Every
// reply is told to the router's reply observer, when it has one.

#include <stop_token>
#include <string_view>

#include "api/http/form_body.hpp"
#include "api/http/method.hpp"
#include "api/http/reply.hpp"
#include "api/http/router.hpp"

namespace qel::api {

// A reply and its charge to the budget, to be held until it has gone out.
struct ChargedReply {
  HttpReply reply;
  ReplyCharge charge;
  const Route* route = nullptr;  // the route that took the request; none: null
};

// `clientGone` reaches the handler as its context's stop token.
boost::asio::awaitable<ChargedReply> dispatchCharged(const Router& router, HttpVerb method,
                                                     std::string_view target,
                                                     std::string_view runMode, BodyView body = {},
                                                     std::stop_token clientGone = {});

}  // namespace qel::api
