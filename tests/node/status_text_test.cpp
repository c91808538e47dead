/*
 * Checks how a gRPC status is put into words, in two spellings of its code and one full error
 * text. A single table drives both spellings, so a code and its two names stay side by side, and
 * the last test joins a code's name with the status message.
 */
#include "node/status_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every code: the name of an error text, and gRPC's own name (the one the
// enum spells) for the header; numbers beyond the list have a form of their own.
struct CodeCase {
  grpc::StatusCode code;
  std::string name;
  std::string constant;
};

// The two names are not always the same letters in another case: CANCELLED is "Canceled" with one
// l in error texts. The last two rows are numbers without a name of their own, one past the last
// code, 16, and one below zero; the number is written in decimal with its sign kept.
const std::vector<CodeCase> kCodes = {
    {grpc::StatusCode::OK, "OK", "OK"},
    {grpc::StatusCode::CANCELLED, "Canceled", "CANCELLED"},
    {grpc::StatusCode::UNKNOWN, "Unknown", "UNKNOWN"},
    {grpc::StatusCode::INVALID_ARGUMENT, "InvalidArgument", "INVALID_ARGUMENT"},
    {grpc::StatusCode::DEADLINE_EXCEEDED, "DeadlineExceeded", "DEADLINE_EXCEEDED"},
    {grpc::StatusCode::NOT_FOUND, "NotFound", "NOT_FOUND"},
    {grpc::StatusCode::ALREADY_EXISTS, "AlreadyExists", "ALREADY_EXISTS"},
    {grpc::StatusCode::PERMISSION_DENIED, "PermissionDenied", "PERMISSION_DENIED"},
    {grpc::StatusCode::RESOURCE_EXHAUSTED, "ResourceExhausted", "RESOURCE_EXHAUSTED"},
    {grpc::StatusCode::FAILED_PRECONDITION, "FailedPrecondition", "FAILED_PRECONDITION"},
    {grpc::StatusCode::ABORTED, "Aborted", "ABORTED"},
    {grpc::StatusCode::OUT_OF_RANGE, "OutOfRange", "OUT_OF_RANGE"},
    {grpc::StatusCode::UNIMPLEMENTED, "Unimplemented", "UNIMPLEMENTED"},
    {grpc::StatusCode::INTERNAL, "Internal", "INTERNAL"},
    {grpc::StatusCode::UNAVAILABLE, "Unavailable", "UNAVAILABLE"},
    {grpc::StatusCode::DATA_LOSS, "DataLoss", "DATA_LOSS"},
    {grpc::StatusCode::UNAUTHENTICATED, "Unauthenticated", "UNAUTHENTICATED"},
    {static_cast<grpc::StatusCode>(17), "Code(17)", "CODE_17"},
    {static_cast<grpc::StatusCode>(-1), "Code(-1)", "CODE_-1"},
};

TEST(StatusText, CodeNames) {
  for (const auto& c : kCodes) EXPECT_EQ(qel::node::codeName(c.code), c.name);
}

// The header's form.
TEST(StatusText, CodeConstants) {
  for (const auto& c : kCodes) EXPECT_EQ(qel::node::codeConstant(c.code), c.constant);
}

// The message follows "desc = " unchanged. An empty one still leaves the label and its trailing
// blank, so the text keeps one shape for every failure.
TEST(StatusText, ErrorText) {
  EXPECT_EQ(qel::node::statusText(grpc::Status(grpc::StatusCode::NOT_FOUND, "no such block")),
            "rpc error: code = NotFound desc = no such block");
  EXPECT_EQ(qel::node::statusText(grpc::Status(grpc::StatusCode::UNAVAILABLE, "")),
            "rpc error: code = Unavailable desc = ");
}

}  // namespace
