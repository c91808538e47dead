#pragma once
// How a wallet reply tells that a node call of its request failed, whatever
// its envelope says (the queries answer zero values when the node fails):
// the header field below, and the metric label metrics::kNodeErrorLabel,
// both with the first failed call's status code in upper snake case
// ("UNAVAILABLE", "DEADLINE_EXCEEDED", ...).

#include "api/http/reply.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

inline constexpr const char* kNodeErrorField = "Qel-Node-Error";

// Adds the header and the label to `reply` when one of the calls `record`
// saw failed; nothing when every call succeeded, or none was made.
void markNodeError(HttpReply& reply, const node::CallRecord& record);

}  // namespace qel::api
