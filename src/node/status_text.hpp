#pragma once
// The error text of a failed node call, the form every call site passes on:
//   rpc error: code = <CodeName> desc = <status message>

#include <grpcpp/support/status.h>

#include <array>
#include <string>
#include <string_view>

namespace qel::node {

// The name of a status code as the error text writes it: "OK", "Canceled",
// "Unknown", "InvalidArgument", ... "Unauthenticated"; a number outside the
// known codes is written "Code(<number>)".
std::string codeName(grpc::StatusCode code);

// The names of the status codes as gRPC's own documents write them, in
// upper snake case, by number: "OK", "CANCELLED", "UNKNOWN", ... "UNAUTHENTICATED".
inline constexpr std::array<std::string_view, 17> codeConstants = {
    "OK",
    "CANCELLED",
    "UNKNOWN",
    "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",
    "NOT_FOUND",
    "ALREADY_EXISTS",
    "PERMISSION_DENIED",
    "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION",
    "ABORTED",
    "OUT_OF_RANGE",
    "UNIMPLEMENTED",
    "INTERNAL",
    "UNAVAILABLE",
    "DATA_LOSS",
    "UNAUTHENTICATED",
};

// The code's name from codeConstants; "CODE_<number>" outside them.
std::string codeConstant(grpc::StatusCode code);

// "rpc error: code = " + codeName + " desc = " + the status message.
std::string statusText(const grpc::Status& status);

}  // namespace qel::node
