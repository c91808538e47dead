/*
 * Exercises the request counters and durations kept per route, and the mapping of gRPC code names
 * to a kind of node error. Requests are recorded with a route, status, outcome and duration, then
 * read back either through count or as the text exposition that write produces. Routes and
 * statuses outside the known sets fold into the shared labels "unmatched" and "other", which
 * bounds the number of series. One test records from several threads at once to show that no
 * increment is lost.
 */
#include "api/metrics/requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qel::api::metrics {
namespace {

using std::chrono::milliseconds;

constexpr Outcome kOk = Outcome::Success;
constexpr Outcome kFailed = Outcome::Failure;
constexpr Outcome kError = Outcome::Error;

TEST(RequestMetrics, CountsByRouteStatusAndOutcome) {
  // The routes given here are the watched ones; a record for another route is counted under
  // "unmatched".
  RequestMetrics m({"/api/GetNonce", "/api/GetBalance"});
  m.record("/api/GetNonce", 200, kOk, milliseconds(1));
  m.record("/api/GetNonce", 200, kOk, milliseconds(1));
  m.record("/api/GetNonce", 200, kFailed, milliseconds(1));
  m.record("/api/GetNonce", 500, kError, milliseconds(1));
  m.record("/api/GetBalance", 200, kFailed, milliseconds(1));
  m.record("", 404, kError, milliseconds(1));
  m.record("", 405, kError, milliseconds(1));
  m.record("/elsewhere", 200, kOk, milliseconds(1));  // not a watched route
  m.record("", 418, kError, milliseconds(1));         // an unlisted status

  struct Case {
    std::string route;
    unsigned status;
    Outcome outcome;
    std::uint64_t count;
  };
  // Reading folds labels the same way as recording. An empty route and "unmatched" name the same
  // series, and 503 reads 1 though it was never recorded, because 418 was. A known combination
  // that was not recorded, such as 404 on GetNonce, reads 0.
  const std::vector<Case> cases = {
      {"/api/GetNonce", 200, Outcome::Success, 2},   {"/api/GetNonce", 200, Outcome::Failure, 1},
      {"/api/GetNonce", 500, Outcome::Error, 1},     {"/api/GetNonce", 404, Outcome::Error, 0},
      {"/api/GetBalance", 200, Outcome::Success, 0}, {"/api/GetBalance", 200, Outcome::Failure, 1},
      {"unmatched", 404, Outcome::Error, 1},         {"", 405, Outcome::Error, 1},
      {"unmatched", 200, Outcome::Success, 1},       {"unmatched", 418, Outcome::Error, 1},
      {"unmatched", 503, Outcome::Error, 1},  // shares "other" with 418
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.count(c.route, c.status, c.outcome), c.count) << c.route << " " << c.status;
}

TEST(RequestMetrics, WritesTheSeriesOfEveryRouteFromStartUp) {
  RequestMetrics m({"/api/GetNonce", "/api/GetBalance"});
  m.record("/api/GetNonce", 200, kOk, milliseconds(2));
  m.record("", 404, kError, milliseconds(0));
  // 413 has no series of its own, so it makes the code="other" row appear with 1; without such a
  // record that row would be absent.
  m.record("", 413, kError, milliseconds(0));
  ExpositionWriter out;
  m.write(out);
  const std::string text = out.take();
  // Series a request can end in are there at 0; others once they count.
  const std::string counters =
      "# HELP qel_http_requests_total Requests answered, by route, HTTP status code and outcome.\n"
      "# TYPE qel_http_requests_total counter\n"
      "qel_http_requests_total{route=\"/api/GetNonce\",code=\"200\",outcome=\"success\"} 1\n"
      "qel_http_requests_total{route=\"/api/GetNonce\",code=\"200\",outcome=\"failure\"} 0\n"
      "qel_http_requests_total{route=\"/api/GetNonce\",code=\"500\",outcome=\"error\"} 0\n"
      "qel_http_requests_total{route=\"/api/GetBalance\",code=\"200\",outcome=\"success\"} 0\n"
      "qel_http_requests_total{route=\"/api/GetBalance\",code=\"200\",outcome=\"failure\"} 0\n"
      "qel_http_requests_total{route=\"/api/GetBalance\",code=\"500\",outcome=\"error\"} 0\n"
      "qel_http_requests_total{route=\"unmatched\",code=\"400\",outcome=\"error\"} 0\n"
      "qel_http_requests_total{route=\"unmatched\",code=\"404\",outcome=\"error\"} 1\n"
      "qel_http_requests_total{route=\"unmatched\",code=\"405\",outcome=\"error\"} 0\n"
      "qel_http_requests_total{route=\"unmatched\",code=\"other\",outcome=\"error\"} 1\n"
      "# HELP qel_http_request_duration_seconds ";
  // The expected text runs on into the HELP line of the next metric, so this comparison fixes the
  // order of the rows and also fails on an extra counter row.
  EXPECT_EQ(text.substr(0, counters.size()), counters);
  // 2 ms is 0.002 s and so falls within the 0.0025 bucket. Durations are split by route alone: the
  // 404 and the 413 together give "unmatched" a count of 2. A route without requests still has its
  // rows, at 0.
  for (const char* line : {
           "qel_http_request_duration_seconds_bucket{route=\"/api/GetNonce\",le=\"0.0025\"} 1\n",
           "qel_http_request_duration_seconds_count{route=\"unmatched\"} 2\n",
           "qel_http_request_duration_seconds_count{route=\"/api/GetBalance\"} 0\n",
           "qel_http_request_duration_seconds_bucket{route=\"/api/GetBalance\",le=\"+Inf\"} 0\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST(RequestMetrics, ConcurrentRecordsAreAllCounted) {
  RequestMetrics m({"/a", "/b"});
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  // Each route is listed twice, so two threads compete for the same counter while the other pair
  // works on its neighbour.
  for (const char* route : {"/a", "/b", "/a", "/b"})
    threads.emplace_back([&m, route] {
      // The route pointer is captured by value because the loop variable changes while the threads
      // run.
      for (int i = 0; i < kEach; ++i) m.record(route, 200, kOk, milliseconds(0));
    });
  // The counts are exact only after the joins: 2 threads with 20000 records each make 40000 per
  // route.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(m.count("/a", 200, Outcome::Success), 2u * kEach);
  EXPECT_EQ(m.count("/b", 200, Outcome::Success), 2u * kEach);
}

// An alert on a node that is down must not fire for a caller's bad input.
TEST(NodeErrorKind, TellsTheNodeUnavailableFromTheNodeRefusing) {
  // Four codes mean the node could not be reached or could not serve; the others tried here,
  // UNKNOWN and INTERNAL included, count as an answer from the node.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"UNAVAILABLE", "unavailable"},
      {"DEADLINE_EXCEEDED", "unavailable"},
      {"CANCELLED", "unavailable"},
      {"RESOURCE_EXHAUSTED", "unavailable"},
      {"INVALID_ARGUMENT", "refused"},
      {"NOT_FOUND", "refused"},
      {"FAILED_PRECONDITION", "refused"},
      {"UNKNOWN", "refused"},
      {"INTERNAL", "refused"},
      {"PERMISSION_DENIED", "refused"},
      {"unavailable", "refused"},  // only the exact code name
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(nodeErrorKind(code), kind) << code;
}

}  // namespace
}  // namespace qel::api::metrics
