#pragma once
// What the frame sends back for one request: status, content type, body,
// what the reply says of the request, the header fields its handler adds,
// and the labels the reply observer counts it by. The server adds
// Content-Length, Date, the handler's fields after Date, the connection
// headers, and with 405 "Allow: GET" (every route of the frame is a GET).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::api {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kHtmlContentType = "text/html; charset=utf-8";
inline constexpr const char* kPlainContentType = "text/plain; charset=utf-8";

// Success: the envelope of a successful operation; Failure: the envelope of
// an operation that failed; Error: any other reply (an error page, a
// recovered handler). The envelope sets it when it writes the reply, so that
// nobody reads it back out of the body.
enum class ReplyOutcome { Success, Failure, Error };

// One header field of a reply beyond those the server sets.
struct HeaderField {
  std::string name;
  std::string value;
};

// One label of a reply for whoever counts replies (the router's reply
// observer). The frame passes labels on and reads none.
struct MetricLabel {
  std::string name;
  std::string value;
};

struct HttpReply {
  unsigned status = 200;
  std::string contentType;  // empty: no Content-Type header
  std::string body;
  ReplyOutcome outcome = ReplyOutcome::Error;
  std::vector<HeaderField> headers = {};  // written in this order
  std::vector<MetricLabel> labels = {};
  // What the handler held in memory besides the reply while it made it:
  // the route's charge to the reply budget learns from it.
  std::size_t workingBytes = 0;

  // The value of the first label of that name; empty when there is none.
  std::string_view label(std::string_view name) const {
    for (const MetricLabel& l : labels)
      if (l.name == name) return l.value;
    return {};
  }
};

}  // namespace qel::api
