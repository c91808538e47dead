/*
 * Turns gRPC status codes into text by using the code's number as an index into a table of names,
 * so the order of each table must follow gRPC's numbering.
 */
#include "node/status_text.hpp"

#include <array>

namespace qel::node {

std::string codeName(grpc::StatusCode code) {
  static constexpr std::array<std::string_view, 17> names = {
      "OK",       "Canceled",        "Unknown",          "InvalidArgument",   "DeadlineExceeded",
      "NotFound", "AlreadyExists",   "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted",  "OutOfRange",      "Unimplemented",    "Internal",          "Unavailable",
      "DataLoss", "Unauthenticated",
  };
  const int number = static_cast<int>(code);
  // The sign is tested before the cast, which would turn -1 into a huge index. 16 gives
  // "Unauthenticated", 17 falls through to "Code(17)".
  if (number >= 0 && static_cast<std::size_t>(number) < names.size()) {
    return std::string(names[static_cast<std::size_t>(number)]);
  }
  return "Code(" + std::to_string(number) + ")";
}

std::string codeConstant(grpc::StatusCode code) {
  const int number = static_cast<int>(code);
  if (number >= 0 && static_cast<std::size_t>(number) < codeConstants.size()) {
    return std::string(codeConstants[static_cast<std::size_t>(number)]);
  }
  return "CODE_" + std::to_string(number);
}

std::string statusText(const grpc::Status& status) {
  return "rpc error: code = " + codeName(status.error_code()) + " desc = " + status.error_message();
}

}  // namespace qel::node
