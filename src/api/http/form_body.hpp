#pragma once
// A request body as the frame hands it on. Only a POST to a route that
// accepts forms reads it: an "application/x-www-form-urlencoded" body holds
// the same parameters as a query string, read by the same rules
// (api/http/params.hpp); any other content type is refused with 415. A key
// sent this way stays out of URLs, and so out of access logs and histories.
// The body is bounded by HttpLimits::bodyBytes (413 beyond).

#include <string_view>

namespace qel::api {

struct BodyView {
  std::string_view contentType;  // the Content-Type header, as sent
  std::string_view bytes;
};

// The media type is application/x-www-form-urlencoded, in any letter case,
// with or without parameters (such as "; charset=utf-8").
bool isFormContentType(std::string_view contentType);

}  // namespace qel::api
