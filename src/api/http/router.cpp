/*
 * Holds the routes in a vector searched from the front. Paths are unique whatever their method, so
 * a path leads to one route at most. acceptForm and expectLargeReplies change a route that add has
 * already stored.
 */
#include "api/http/router.hpp"

namespace qel::api {

Status Router::add(std::string path, std::string mapping, RouteHandler handler) {
  if (path.empty() || path[0] != '/') return Error("invalid route path " + path);
  const std::size_t colon = mapping.find(':');
  const std::string_view text(mapping);
  const auto method =
      colon == std::string::npos ? std::nullopt : httpMethodNamed(text.substr(0, colon));
  // The missing method is tested first, which covers a missing colon. "GET:GetBalance" passes with
  // the handler name "GetBalance"; "GET:" does not.
  if (!method || colon + 1 == mapping.size()) return Error("invalid method mapping " + mapping);
  for (const Route& route : routes_)
    if (route.path == path) return Error("duplicate route " + path);
  std::string name = mapping.substr(colon + 1);
  // Adding may move the vector's storage, so pointers from an earlier find no longer hold.
  routes_.push_back(
      Route{std::move(path), std::move(mapping), *method, std::move(name), std::move(handler)});
  return okStatus();
}

const Route* Router::find(std::string_view path, HttpVerb method) const {
  for (const Route& route : routes_)
    if (route.path == path &&
        (route.method == method || (method == HttpVerb::post && route.acceptsForm)))
      return &route;
  return nullptr;
}

Status Router::acceptForm(std::string_view path) {
  for (Route& route : routes_) {
    if (route.path != path) continue;
    route.acceptsForm = true;
    return okStatus();
  }
  return Error("no route " + std::string(path));
}

Status Router::expectLargeReplies(std::string_view path) {
  for (Route& route : routes_) {
    if (route.path != path) continue;
    // This replaces the estimate object and drops the sizes seen so far; copies of the route made
    // earlier keep the old one.
    route.replySize = std::make_shared<ReplySizeEstimate>(kColdLargeReplyEstimate);
    return okStatus();
  }
  return Error("no route " + std::string(path));
}

}  // namespace qel::api
