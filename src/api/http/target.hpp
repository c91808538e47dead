#pragma once
// The request target split into the path that routes match and the raw
// query string that parameters are read from.

#include <optional>
#include <string>
#include <string_view>

namespace qel::api {

struct HttpTarget {
  std::string path;        // percent-decoded ("+" stays "+")
  std::string_view query;  // after the first "?", still encoded; a view into the target
};

// Origin form ("/api/GetNonce?address=..") and absolute form
// ("http://host:port/api/GetNonce?.."). None for a target of any other form
// or a path with an invalid percent escape.
std::optional<HttpTarget> splitTarget(std::string_view target);

}  // namespace qel::api
