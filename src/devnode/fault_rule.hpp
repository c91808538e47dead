#pragma once
// A fault to inject into the calls of one rpc (a Greeter method name) or of
// every rpc ("*"), read from the text the --fault flag and POST /faults
// take:
//   RPC:KIND[=VALUE][,KIND[=VALUE]...]
// with the kinds
//   delay=MS | delay=MIN-MAX   wait before answering (milliseconds, at most
//                              600000; a range draws each call's wait)
//   fail=CODE                  answer with this gRPC status (a name such as
//                              UNAVAILABLE or Unavailable, or 1 to 16)
//   message=TEXT               the status message of fail (the rest of the
//                              rule, commas included; so it comes last)
//   hang                       never answer, until the fault is cleared
//   drop                       reset the call's stream (the client sees
//                              CANCELLED, "Cancelled on the server
//                              side")
//   every=N                    only every N-th call of the rpc
//   probability=P              only calls drawn with probability P (0 to 1)
// A rule needs one of delay, fail, hang, drop; fail, hang and drop exclude
// each other, as do every and probability. A delay before fail, hang or
// drop delays that too.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <grpcpp/support/status.h>

#include "common/result.hpp"

namespace qel::devnode {

inline constexpr std::chrono::milliseconds kMaxFaultDelay{600000};

enum class FaultEnd { answer, fail, hang, drop };

struct FaultRule {
  std::string rpc;  // a Greeter method name, or "*"
  std::chrono::milliseconds delayMin{0}, delayMax{0};
  FaultEnd end = FaultEnd::answer;
  grpc::StatusCode code = grpc::StatusCode::UNAVAILABLE;
  std::string message = "injected fault";
  std::uint64_t every = 0;            // 0: every call
  std::optional<double> probability;  // none: every call
  bool operator==(const FaultRule&) const = default;
};

// Errors "invalid fault <text>: <reason>", e.g. "unknown rpc Foo: want a
// Greeter method name or *", "delay must be 0 to 600000 ms", "unknown
// status code X", "every must be 1 or more", "probability must be 0 to 1",
// "unknown kind X", "fail, hang and drop exclude each other", "want one of
// delay, fail, hang, drop".
Result<FaultRule> parseFaultRule(std::string_view text);

// The rule as a JSON object, e.g. {"rpc":"SendTransaction","fail":
// "Unavailable","message":"injected fault","every":3}.
std::string faultRuleJson(const FaultRule& rule);

}  // namespace qel::devnode
