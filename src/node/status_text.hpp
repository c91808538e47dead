#pragma once
// The error text of a failed node call, the form every call site passes on:
//   rpc error: code = <CodeName> desc = <status message>

#include <grpcpp/support/status.h>

#include <string>
#include <string_view>

namespace qel::node {

// The name of a status code as the error text writes it: "OK", "Canceled",
// "Unknown", "InvalidArgument", ... "Unauthenticated"; a number outside the
// known codes is written "Code(<number>)".
std::string codeName(grpc::StatusCode code);

// "rpc error: code = " + codeName + " desc = " + the status message.
std::string statusText(const grpc::Status& status);

}  // namespace qel::node
