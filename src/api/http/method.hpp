#pragma once
// Request methods by name. HTTP defines nine: GET, HEAD, POST, PUT, DELETE,
// CONNECT, OPTIONS, TRACE and PATCH; any other name (the WebDAV methods
// included) is one that HTTP does not define.

#include <optional>
#include <ostream>  // Boost 1.74's Beast headers need it first
#include <string_view>

#include <boost/beast/http/verb.hpp>

namespace qel::api {

using HttpVerb = boost::beast::http::verb;

bool isHttpMethod(HttpVerb verb);

// The method of one of the nine names, compared with its letter case.
std::optional<HttpVerb> httpMethodNamed(std::string_view name);

}  // namespace qel::api
