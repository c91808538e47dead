#pragma once
// The labels of a reply (HttpReply::labels) that the request metrics count,
// as the handlers that set them name them.

namespace qel::api::metrics {

// A node call of the request failed: the call's status code in upper snake
// case ("UNAVAILABLE", "DEADLINE_EXCEEDED", ...). Counted by route and code
// in qel_http_node_error_replies_total.
inline constexpr const char* kNodeErrorLabel = "node_error";

}  // namespace qel::api::metrics
