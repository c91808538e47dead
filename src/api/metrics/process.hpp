#pragma once
// The process's metrics, as the administration port's "/metrics" shows
// them. Recording is lock-free and safe from any thread; it never fails.
//
//   metrics::watchRouter(router);                    at start-up: count its requests
//   node::setCallObserver(&metrics::recordNodeCall); at start-up: count node calls
//   metrics::setNodeUp(ok);                          the watch loop, after each call
//
// The HTTP frame holds an InFlightRequest while it dispatches a request and
// calls recordRequest for every reply of every router; only the watched
// router's requests are counted.

#include <grpcpp/support/status_code_enum.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/http/reply.hpp"
#include "api/http/router.hpp"
#include "api/metrics/node.hpp"

namespace qel::api::metrics {

// Counts the requests of `router` from now on, with its route paths as they
// are now. A later call watches another router instead.
void watchRouter(const Router& router);

// One request of `router` between dispatch and reply, for the in-flight
// gauge: counted while the object lives (a request whose connection goes
// while its handler waits is counted until the handler ends).
class InFlightRequest {
 public:
  explicit InFlightRequest(const Router& router);
  ~InFlightRequest();
  InFlightRequest(const InFlightRequest&) = delete;
  InFlightRequest& operator=(const InFlightRequest&) = delete;

 private:
  std::atomic<std::int64_t>* counter_ = nullptr;
};

// One reply of `router`; `route` is the route that took it, or null.
void recordRequest(const Router& router, const Route* route, const HttpReply& reply,
                   std::chrono::nanoseconds elapsed);

// One node call ended (a node::CallObserver).
void recordNodeCall(std::string_view rpc, grpc::StatusCode code);

// The watch loop's latest finding: the node answered its height (true) or not.
void setNodeUp(bool up);

// The process's node metrics; for tests.
const NodeMetrics& nodeMetrics();

// The text of "/metrics": the standard process metrics, qel_build_info, the
// node's state and calls, the watched router's requests in flight, counted
// and timed, the log queue.
std::string exposition();

}  // namespace qel::api::metrics
