#pragma once
// gRPC statuses of the development node's refusals, and the reading of
// hash texts that the lookups share.

#include <grpcpp/support/status.h>

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::devnode {

inline grpc::Status invalidArgument(const Error& error) {
  return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, error.text());
}
inline grpc::Status failedPrecondition(const Error& error) {
  return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, error.text());
}
inline grpc::Status notFound(std::string text) {
  return grpc::Status(grpc::StatusCode::NOT_FOUND, std::move(text));
}

// 64 hex digits of either letter case, with or without "0x". Error
// "invalid hash: want 64 hex digits".
Result<Hash32> parseHashText(std::string_view text);

// The bytes of a proto bytes field, and back.
inline ByteView bytesOf(const std::string& field) {
  return asBytes(field);
}
inline std::string fieldOf(ByteView bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace qel::devnode
