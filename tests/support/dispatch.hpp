#pragma once
// One request through a route table without a server: the reply the frame
// would send, its charge to the reply budget released as it returns.
//
//   auto reply = co_await qel::test::dispatchRequest(router, verb::get, "/ok", "prod");

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <stop_token>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "api/http/dispatch.hpp"

namespace qel::test {

boost::asio::awaitable<api::HttpReply> dispatchRequest(
    const api::Router& router, api::HttpVerb method, std::string_view target,
    std::string_view runMode, api::BodyView body = {}, std::stop_token clientGone = {});

}  // namespace qel::test
