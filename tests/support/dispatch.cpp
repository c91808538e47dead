/*
 * Awaits the router's answer to one request and moves the reply out of the charged result, whose
 * remainder is destroyed as the coroutine finishes.
 */
#include "support/dispatch.hpp"

namespace qel::test {

// The router reference and the string views must stay valid until the awaited reply arrives.
boost::asio::awaitable<api::HttpReply> dispatchRequest(const api::Router& router,
                                                       api::HttpVerb method,
                                                       std::string_view target,
                                                       std::string_view runMode, api::BodyView body,
                                                       std::stop_token clientGone) {
  api::ChargedReply out =
      co_await api::dispatchCharged(router, method, target, runMode, body, std::move(clientGone));
  co_return std::move(out.reply);
}

}  // namespace qel::test
