#pragma once
// What the frame sends back for one request: status, content type, body.
// The server adds Content-Length, Date, the connection headers, and with
// 405 "Allow: GET" (every route of the frame is a GET).

#include <string>

namespace qel::api {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kHtmlContentType = "text/html; charset=utf-8";
inline constexpr const char* kPlainContentType = "text/plain; charset=utf-8";

struct HttpReply {
  unsigned status = 200;
  std::string contentType;  // empty: no Content-Type header
  std::string body;
};

}  // namespace qel::api
