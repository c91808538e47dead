#pragma once
// The process's metrics, as the administration port's "/metrics" shows
// them. Recording is lock-free and safe from any thread; it never fails.
//
//   metrics::watchRouter(router);                    at start-up: count its requests
//   node::QelClient client(channels, settings, &metrics::recordNodeCall);
//                                                    count the client's node calls
//   metrics::setNodeUp(node, ok);                    the watch loop, after each call
//
// watchRouter installs the router's reply observer: the frame tells it the
// outcome of every reply, and nothing here reads a reply's body.

#include <grpcpp/support/status_code_enum.h>

#include <chrono>
#include <string>
#include <string_view>

#include "api/http/reply.hpp"
#include "api/http/router.hpp"
#include "api/metrics/node.hpp"

namespace qel::api::metrics {

// Counts the requests of `router` from now on, with its route paths as they
// are now. A later call watches another router instead: "/metrics" shows
// the last router watched.
void watchRouter(Router& router);

// One node call ended (a node::CallObserver).
void recordNodeCall(std::string_view rpc, grpc::StatusCode code);

// The watch loop's latest finding of one node (named as configured): it
// answered its height (true) or not.
void setNodeUp(std::string_view node, bool up);

// The process's node metrics; for tests.
const NodeMetrics& nodeMetrics();

// The text of "/metrics": the standard process metrics, qel_build_info, the
// node's state and calls, the watched router's requests in flight, counted
// and timed, the log queue.
std::string exposition();

}  // namespace qel::api::metrics
