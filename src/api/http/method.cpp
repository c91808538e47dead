/*
 * Maps method names to Beast verbs and accepts only those in one fixed table.
 */
#include "api/http/method.hpp"

#include <array>

namespace qel::api {
namespace {

constexpr std::array kHttpMethods{HttpVerb::get,     HttpVerb::head,    HttpVerb::post,
                                  HttpVerb::put,     HttpVerb::delete_, HttpVerb::connect,
                                  HttpVerb::options, HttpVerb::trace,   HttpVerb::patch};

}  // namespace

bool isHttpMethod(HttpVerb verb) {
  for (const HttpVerb known : kHttpMethods)
    if (known == verb) return true;
  return false;
}

std::optional<HttpVerb> httpMethodNamed(std::string_view name) {
  // Beast gives verb::unknown for a name it lacks, such as "get", and a real verb for "PROPFIND";
  // the table turns both away.
  const HttpVerb verb = boost::beast::http::string_to_verb({name.data(), name.size()});
  if (!isHttpMethod(verb)) return std::nullopt;
  return verb;
}

}  // namespace qel::api
