/*
 * Gathers the status of a gRPC reply from its header blocks and maps HTTP statuses and deadlines
 * to gRPC's forms. The caller adds each header, ends each block, asks refusal() whether the
 * message may be read, and takes finalStatus() once the stream is over.
 */
#include "node/grpc_reply_status.hpp"

#include <charconv>

#include "common/url_query.hpp"

namespace qel::node {
namespace {

// A number of digits only, in range; none otherwise (a sign too).
std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  // Nine digits reach at most 999999999, which fits a 32-bit int.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  return percentDecodeLenient(text, false);
}

int codeOfHttpStatus(int httpStatus) {
  switch (httpStatus) {
    case 400:
      return grpc_code::internal;
    case 401:
      return grpc_code::unauthenticated;
    case 403:
      return grpc_code::permissionDenied;
    case 404:
      return grpc_code::unimplemented;
    case 429:
    case 502:
    case 503:
    case 504:
      return grpc_code::unavailable;
    default:
      return grpc_code::unknown;
  }
}

std::string grpcTimeoutText(long long milliseconds) {
  if (milliseconds < 1) milliseconds = 1;
  constexpr long long kMaxDigits = 99999999;
  if (milliseconds <= kMaxDigits) return std::to_string(milliseconds) + "m";
  // Each coarser unit is rounded up, so the node is not given less time than asked: 100000001 ms
  // becomes "100001S".
  long long seconds = (milliseconds + 999) / 1000;
  if (seconds <= kMaxDigits) return std::to_string(seconds) + "S";
  long long minutes = (seconds + 59) / 60;
  if (minutes <= kMaxDigits) return std::to_string(minutes) + "M";
  long long hours = (minutes + 59) / 60;
  return std::to_string(hours < kMaxDigits ? hours : kMaxDigits) + "H";
}

void GrpcReplyHeaders::add(std::string_view name, std::string_view value) {
  // The count moves only in endBlock(), so these fields come from the first block alone and
  // trailers cannot change them.
  if (blocks_ == 0) {
    if (name == ":status") httpStatus_ = parseNumber(value);
    if (name == "content-type") contentType_ = value;
    if (name == "grpc-encoding") encoding_ = value;
  }
  if (name == "grpc-status") grpcStatus_ = std::string(value);
  if (name == "grpc-message") grpcMessage_ = percentDecode(value);
}

void GrpcReplyHeaders::endBlock(bool) {
  ++blocks_;
}

std::optional<GrpcStatus> GrpcReplyHeaders::refusal() const {
  // A missing or unreadable :status counts as 0 and so maps to unknown. This test comes before
  // grpc-status, which cannot excuse a bad HTTP status here.
  if (httpStatus_ != 200) {
    const int http = httpStatus_.value_or(0);
    return GrpcStatus{codeOfHttpStatus(http),
                      "Received http2 header with status: " + std::to_string(http)};
  }
  // A trailers-only reply may leave content-type out; its grpc-status decides.
  if (grpcStatus_) return std::nullopt;
  const std::string_view type = contentType_;
  // 16 is the length of "application/grpc": "application/grpc+proto" passes,
  // "application/grpc-web" does not.
  if (!type.starts_with("application/grpc") ||
      (type.size() > 16 && type[16] != '+' && type[16] != ';'))
    return GrpcStatus{grpc_code::unknown, "the node's reply has content-type \"" + contentType_ +
                                              "\", not application/grpc"};
  if (!encoding_.empty() && encoding_ != "identity")
    return GrpcStatus{grpc_code::internal, "the node's reply has grpc-encoding \"" + encoding_ +
                                               "\"; this client takes identity only"};
  return std::nullopt;
}

GrpcStatus GrpcReplyHeaders::finalStatus() const {
  // Unlike in refusal(), a grpc-status that came wins over the HTTP status.
  if (!grpcStatus_) {
    if (httpStatus_ && *httpStatus_ != 200)
      return GrpcStatus{codeOfHttpStatus(*httpStatus_),
                        "Received http2 header with status: " + std::to_string(*httpStatus_)};
    return GrpcStatus{grpc_code::unknown, "the node's reply ended without grpc-status"};
  }
  const auto code = parseNumber(*grpcStatus_);
  // A grpc-status such as "-1" is no number here; the code becomes unknown but the node's message
  // is kept.
  if (!code) return GrpcStatus{grpc_code::unknown, grpcMessage_};
  return GrpcStatus{*code, grpcMessage_};
}

}  // namespace qel::node
