#pragma once
// The status of a gRPC reply, read from its HTTP/2 header blocks: the
// response headers (":status", "content-type", "grpc-encoding") and the
// trailers ("grpc-status", "grpc-message"), or one block that holds both
// (a trailers-only reply). grpc-message is percent-decoded; a reply that is
// no gRPC reply at all gets the code its HTTP status stands for.
//
// Codes are gRPC's numbers (0 OK ... 16 UNAUTHENTICATED); this reader
// depends on no gRPC library.

#include <optional>
#include <string>
#include <string_view>

namespace qel::node {

struct GrpcStatus {
  int code = 0;
  std::string message;
  bool operator==(const GrpcStatus&) const = default;
};

// gRPC's status numbers used here by name.
namespace grpc_code {
inline constexpr int ok = 0, cancelled = 1, unknown = 2, deadlineExceeded = 4, permissionDenied = 7,
                     resourceExhausted = 8, unimplemented = 12, internal = 13, unavailable = 14,
                     unauthenticated = 16;
}

// "%XX" sequences to their bytes; a "%" not followed by two hex digits
// stays as it is.
std::string percentDecode(std::string_view text);

// The code an HTTP status stands for when a reply carries no grpc-status.
int codeOfHttpStatus(int httpStatus);

// "<n>m" for a deadline `milliseconds` away (at least 1), in at most 8 digits
// (longer ones in seconds, then minutes, then hours).
std::string grpcTimeoutText(long long milliseconds);

class GrpcReplyHeaders {
 public:
  // One header of any block of the reply, in the order they came.
  void add(std::string_view name, std::string_view value);
  // The end of a header block; `endStream`: it ended the reply.
  void endBlock(bool endStream);

  // The response's first block said this is a gRPC reply whose message
  // may be read: HTTP 200, content-type application/grpc..., identity
  // encoding. Else the status that the reply ends with.
  std::optional<GrpcStatus> refusal() const;
  // The status after the stream ended, from grpc-status and grpc-message;
  // without grpc-status, the one its HTTP status stands for.
  GrpcStatus finalStatus() const;
  bool sawHeaders() const { return blocks_ > 0; }
  bool hasGrpcStatus() const { return grpcStatus_.has_value(); }

 private:
  int blocks_ = 0;
  std::optional<int> httpStatus_;
  std::string contentType_;
  std::string encoding_;
  std::optional<std::string> grpcStatus_;
  std::string grpcMessage_;
};

}  // namespace qel::node
