#pragma once
// Requests by route, by HTTP status and by outcome, and their latency, in
// lock-free counters: recording takes no lock and allocates nothing.
//
// Outcomes, as the frame tells them (ReplyOutcome): "success" (a 200 reply
// with the success envelope), "failure" (a 200 reply with the failure
// envelope: the operation failed), "error" (any other reply: not found,
// refused, a handler that crashed).
// Requests that no route took are counted under the route "unmatched".

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/http/reply.hpp"
#include "api/metrics/histogram.hpp"
#include "api/metrics/text.hpp"
#include "node/status_text.hpp"

namespace qel::api::metrics {

using Outcome = ReplyOutcome;

// What a node error tells an operator: "unavailable" when the node could not
// answer (UNAVAILABLE, DEADLINE_EXCEEDED, CANCELLED, RESOURCE_EXHAUSTED),
// "refused" when it answered and refused the request (INVALID_ARGUMENT,
// NOT_FOUND, FAILED_PRECONDITION and every other code).
std::string_view nodeErrorKind(std::string_view code);

class RequestMetrics {
 public:
  // The label of requests that no route took.
  static constexpr std::string_view kUnmatched = "unmatched";

  // One set of counters per route path, taken now, and one for "unmatched".
  explicit RequestMetrics(const std::vector<std::string>& routes);

  // `route` is the path of the route that took the request, empty when none
  // did; a path that is not one of the routes counts as "unmatched". A
  // status other than 200 always counts as an error.
  // `nodeError` is the reply's label kNodeErrorLabel (api/metrics/reply_labels.hpp),
  // empty when none.
  void record(std::string_view route, unsigned status, Outcome outcome,
              std::chrono::nanoseconds elapsed, std::string_view nodeError = {});

  // qel_http_requests_total (label "code": the HTTP status) and
  // qel_http_request_duration_seconds: every series that has counted
  // something, and from start-up at 0 the ones a request can end in (each
  // route: 200 success and failure, 500; "unmatched": 400, 404, 405), and
  // every route's histogram; qel_http_node_error_replies_total (labels
  // "code" and "kind", see nodeErrorKind), every series that has counted
  // something.
  void write(ExpositionWriter& out) const;

  // What one series has counted; for tests.
  std::uint64_t count(std::string_view route, unsigned status, Outcome outcome) const;
  std::uint64_t nodeErrors(std::string_view route, std::string_view code) const;

 private:
  // The series of one route: (status, outcome) pairs; statuses not listed
  // share the last, labelled "other".
  static constexpr std::array<unsigned, 6> kStatuses = {200, 400, 404, 405, 500, 0};
  static constexpr std::size_t kSeries = kStatuses.size() + 2;  // 200 has three outcomes

  // Replies with a node error by the call's code: one per code that is not
  // OK, then the last for any other text, labelled "other".
  static constexpr std::size_t kNodeCodes = node::codeConstants.size();

  struct Slot {
    std::string route;
    std::array<std::atomic<std::uint64_t>, kSeries> counts{};
    LatencyHistogram latency;
    std::array<std::atomic<std::uint64_t>, kNodeCodes> nodeErrors{};
  };

  static std::size_t seriesIndex(unsigned status, Outcome outcome);
  static std::size_t nodeCodeIndex(std::string_view code);
  static bool writtenAtZero(bool unmatched, unsigned status, Outcome outcome);
  std::size_t slotIndex(std::string_view route) const;

  std::size_t routeCount_;
  std::unique_ptr<Slot[]> slots_;  // the routes, then "unmatched"
};

}  // namespace qel::api::metrics
