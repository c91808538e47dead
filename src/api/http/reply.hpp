#pragma once
// What the frame sends back for one request: status, content type, body,
// what the reply says of the request, and whether a node call failed. The
// server adds Content-Length, Date, Qel-Node-Error, Retry-After, the
// connection headers, and with 405 "Allow: GET" (every route of the frame
// is a GET).

#include <string>

namespace qel::api {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kHtmlContentType = "text/html; charset=utf-8";
inline constexpr const char* kPlainContentType = "text/plain; charset=utf-8";

// Success: the envelope of a successful operation; Failure: the envelope of
// an operation that failed; Error: any other reply (an error page, a
// recovered handler). The envelope sets it when it writes the reply, so that
// nobody reads it back out of the body.
enum class ReplyOutcome { Success, Failure, Error };

// The header of a reply whose node call failed, with the call's status
// code in upper snake case ("UNAVAILABLE", "DEADLINE_EXCEEDED", ...).
inline constexpr const char* kNodeErrorField = "Qel-Node-Error";

struct HttpReply {
  unsigned status = 200;
  std::string contentType;  // empty: no Content-Type header
  std::string body;
  ReplyOutcome outcome = ReplyOutcome::Error;
  // The status code of the request's first node call that failed; empty
  // when every call succeeded, or none was made (no Qel-Node-Error header).
  std::string nodeError = {};
  // A Retry-After header with this many seconds; 0: none.
  unsigned retryAfterSeconds = 0;
};

}  // namespace qel::api
