/*
 * Pins the text that gRPC status codes turn into, in two spellings: a mixed-case name used inside
 * error messages and an upper-case constant. Both spellings have a numbered fallback for codes
 * without a name, and the error text is built from the mixed-case one. The comparisons are exact,
 * so a change in case, spacing or spelling fails.
 */
#include "node/status_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The names are not a mechanical rewrite of the enum's: CANCELLED becomes "Canceled" with one l,
// and OK stays in capitals. Numbers without a name keep their decimal value and sign, as in
// Code(17) and Code(-1).
TEST(StatusText, CodeNames) {
  struct Case {
    grpc::StatusCode code;
    std::string name;
  };
  const std::vector<Case> cases = {
      {grpc::StatusCode::OK, "OK"},
      {grpc::StatusCode::CANCELLED, "Canceled"},
      {grpc::StatusCode::UNKNOWN, "Unknown"},
      {grpc::StatusCode::INVALID_ARGUMENT, "InvalidArgument"},
      {grpc::StatusCode::DEADLINE_EXCEEDED, "DeadlineExceeded"},
      {grpc::StatusCode::NOT_FOUND, "NotFound"},
      {grpc::StatusCode::ALREADY_EXISTS, "AlreadyExists"},
      {grpc::StatusCode::PERMISSION_DENIED, "PermissionDenied"},
      {grpc::StatusCode::RESOURCE_EXHAUSTED, "ResourceExhausted"},
      {grpc::StatusCode::FAILED_PRECONDITION, "FailedPrecondition"},
      {grpc::StatusCode::ABORTED, "Aborted"},
      {grpc::StatusCode::OUT_OF_RANGE, "OutOfRange"},
      {grpc::StatusCode::UNIMPLEMENTED, "Unimplemented"},
      {grpc::StatusCode::INTERNAL, "Internal"},
      {grpc::StatusCode::UNAVAILABLE, "Unavailable"},
      {grpc::StatusCode::DATA_LOSS, "DataLoss"},
      {grpc::StatusCode::UNAUTHENTICATED, "Unauthenticated"},
      {static_cast<grpc::StatusCode>(17), "Code(17)"},
      {static_cast<grpc::StatusCode>(-1), "Code(-1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(qel::node::codeName(c.code), c.name);
}

// The header's form: gRPC's own names, which the enum's names spell.
TEST(StatusText, CodeConstants) {
  struct Case {
    grpc::StatusCode code;
    std::string name;
  };
  // Here CANCELLED keeps both l's, unlike in codeName, and the fallback for an unnamed number is
  // CODE_17 instead of Code(17).
  const std::vector<Case> cases = {
      {grpc::StatusCode::CANCELLED, "CANCELLED"},
      {grpc::StatusCode::DEADLINE_EXCEEDED, "DEADLINE_EXCEEDED"},
      {grpc::StatusCode::FAILED_PRECONDITION, "FAILED_PRECONDITION"},
      {grpc::StatusCode::UNAVAILABLE, "UNAVAILABLE"},
      {grpc::StatusCode::UNAUTHENTICATED, "UNAUTHENTICATED"},
      {static_cast<grpc::StatusCode>(17), "CODE_17"},
  };
  for (const auto& c : cases) EXPECT_EQ(qel::node::codeConstant(c.code), c.name);
}

// The code appears in its codeName form. An empty message still leaves "desc = " with its trailing
// space, so the prefix has the same shape whether or not there is a message.
TEST(StatusText, ErrorText) {
  EXPECT_EQ(qel::node::statusText(grpc::Status(grpc::StatusCode::NOT_FOUND, "no such block")),
            "rpc error: code = NotFound desc = no such block");
  EXPECT_EQ(qel::node::statusText(grpc::Status(grpc::StatusCode::UNAVAILABLE, "")),
            "rpc error: code = Unavailable desc = ");
}

}  // namespace
