/*
 * Keeps a fixed table with one slot of atomic counters per route and a last slot for unmatched
 * requests. record maps path, status and node error code to indexes by linear search and
 * increments there; count and nodeErrors read through the same mappings. write walks the table and
 * turns indexes back into labels, so its arithmetic must stay the inverse of seriesIndex and
 * nodeCodeIndex.
 */
#include "api/metrics/requests.hpp"

namespace qel::api::metrics {
namespace {

std::string_view outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Success:
      return "success";
    case Outcome::Failure:
      return "failure";
    case Outcome::Error:
      break;
  }
  return "error";
}

}  // namespace

std::string_view nodeErrorKind(std::string_view code) {
  for (std::string_view down :
       {"UNAVAILABLE", "DEADLINE_EXCEEDED", "CANCELLED", "RESOURCE_EXHAUSTED"})
    if (code == down) return "unavailable";
  // Also the kind of the label "other", since that text matches none of the names above.
  return "refused";
}

// The slots are allocated once at their final number because atomics can be neither copied nor
// moved. The paths do not change afterwards, so record can compare them without a lock.
RequestMetrics::RequestMetrics(const std::vector<std::string>& routes)
    : routeCount_(routes.size()), slots_(std::make_unique<Slot[]>(routes.size() + 1)) {
  for (std::size_t i = 0; i < routes.size(); ++i) slots_[i].route = routes[i];
  slots_[routes.size()].route = kUnmatched;
}

std::size_t RequestMetrics::seriesIndex(unsigned status, Outcome outcome) {
  // Places 0 to 2 belong to 200, one per outcome, which relies on the enumerators having the
  // values 0 to 2.
  if (status == 200) return static_cast<std::size_t>(outcome);
  // The outcome no longer matters from here. 404 stops at i = 2 and gives place 4; an unlisted 503
  // stops at the last entry, i = 5, and gives 7, the last of the 8 places.
  std::size_t i = 1;
  while (i + 1 < kStatuses.size() && kStatuses[i] != status) ++i;
  return i + 2;
}

std::size_t RequestMetrics::slotIndex(std::string_view route) const {
  // An empty or unknown path runs on to routeCount_, the index of the unmatched slot.
  std::size_t i = 0;
  while (i < routeCount_ && (route.empty() || slots_[i].route != route)) ++i;
  return i;
}

// OK (index 0) is never a node error: its place counts the texts that are
// not a code's name.
std::size_t RequestMetrics::nodeCodeIndex(std::string_view code) {
  std::size_t i = 1;
  while (i < kNodeCodes && node::codeConstants[i] != code) ++i;
  return i == kNodeCodes ? 0 : i;
}

void RequestMetrics::record(std::string_view route, unsigned status, Outcome outcome,
                            std::chrono::nanoseconds elapsed, std::string_view nodeError) {
  Slot& slot = slots_[slotIndex(route)];
  // Relaxed is enough since no other data depends on a counter; a concurrent write may show this
  // request counted but not yet timed.
  slot.counts[seriesIndex(status, outcome)].fetch_add(1, std::memory_order_relaxed);
  slot.latency.observe(elapsed);
  if (!nodeError.empty())
    slot.nodeErrors[nodeCodeIndex(nodeError)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t RequestMetrics::nodeErrors(std::string_view route, std::string_view code) const {
  return slots_[slotIndex(route)].nodeErrors[nodeCodeIndex(code)].load(std::memory_order_relaxed);
}

std::uint64_t RequestMetrics::count(std::string_view route, unsigned status,
                                    Outcome outcome) const {
  return slots_[slotIndex(route)].counts[seriesIndex(status, outcome)].load(
      std::memory_order_relaxed);
}

// The series written from start-up, at 0 until they count: what a route's
// requests end in (success, failure, a crashed handler's 500), and what the
// requests that no route takes end in (400, 404, 405). A rate or increase()
// over a series that appears only with its first request misses that one.
bool RequestMetrics::writtenAtZero(bool unmatched, unsigned status, Outcome outcome) {
  if (unmatched) return status == 400 || status == 404 || status == 405;
  return (status == 200 && outcome != Outcome::Error) || status == 500;
}

void RequestMetrics::write(ExpositionWriter& out) const {
  out.family("qel_http_requests_total", "counter",
             "Requests answered, by route, HTTP status code and outcome.");
  for (std::size_t s = 0; s <= routeCount_; ++s) {
    const Slot& slot = slots_[s];
    for (std::size_t i = 0; i < kSeries; ++i) {
      const std::uint64_t n = slot.counts[i].load(std::memory_order_relaxed);
      // Undoes seriesIndex: place 4 is kStatuses[2], 404, and place 7 is kStatuses[5], whose 0 is
      // printed as "other".
      const unsigned status = i < 3 ? 200 : kStatuses[i - 2];
      const Outcome outcome = i < 3 ? static_cast<Outcome>(i) : Outcome::Error;
      if (n == 0 && !writtenAtZero(s == routeCount_, status, outcome)) continue;
      const std::string statusText = status == 0 ? "other" : std::to_string(status);
      out.sample("qel_http_requests_total",
                 {{"route", slot.route}, {"code", statusText}, {"outcome", outcomeName(outcome)}},
                 n);
    }
  }
  out.family("qel_http_request_duration_seconds", "histogram",
             "Time from a request's dispatch to its reply, by route.");
  // A second pass over the slots, because a family's samples must follow its own header.
  for (std::size_t s = 0; s <= routeCount_; ++s) {
    const Slot& slot = slots_[s];
    const Label route[] = {{"route", slot.route}};
    slot.latency.write(out, "qel_http_request_duration_seconds", route);
  }
  out.family("qel_http_node_error_replies_total", "counter",
             "Replies whose node call failed (the Qel-Node-Error header), by route, the "
             "call's status code and kind (unavailable: the node could not answer; refused: it "
             "refused the request).");
  for (std::size_t s = 0; s <= routeCount_; ++s) {
    const Slot& slot = slots_[s];
    for (std::size_t i = 0; i < kNodeCodes; ++i) {
      const std::uint64_t n = slot.nodeErrors[i].load(std::memory_order_relaxed);
      if (n == 0) continue;
      // Place 0 holds the texts that nodeCodeIndex did not find, so the constant at index 0 must
      // not be printed for it.
      const std::string_view code = i == 0 ? std::string_view("other") : node::codeConstants[i];
      out.sample("qel_http_node_error_replies_total",
                 {{"route", slot.route}, {"code", code}, {"kind", nodeErrorKind(code)}}, n);
    }
  }
}

}  // namespace qel::api::metrics
