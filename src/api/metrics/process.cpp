/*
 * Holds one process-wide state and renders it as metrics text. watchRouter builds a table from a
 * router's route paths, publishes it through an atomic pointer and installs an observer that
 * counts each reply into that table. recordNodeCall and setNodeUp write to the node metrics beside
 * it, which need no router. exposition reads the state without taking watchMutex; before the first
 * watchRouter its text lacks the per-route families.
 */
#include "api/metrics/process.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "api/log/setup.hpp"
#include "api/metrics/process_stats.hpp"
#include "api/metrics/reply_labels.hpp"
#include "api/metrics/requests.hpp"

namespace qel::api::metrics {
namespace {

// Set while the process starts, before main.
const std::chrono::system_clock::time_point processStart = std::chrono::system_clock::now();

// Shares ownership of the router's in-flight counter and budget, so both can still be read after
// the router itself is gone.
struct Watched {
  RequestMetrics requests;
  std::shared_ptr<std::atomic<std::int64_t>> inFlight;
  std::shared_ptr<const ReplyBudget> replyBudget;
};

std::vector<std::string> routePaths(const Router& router) {
  std::vector<std::string> paths;
  for (const Route& route : router.routes()) paths.push_back(route.path);
  return paths;
}

struct ProcessState {
  NodeMetrics node;
  // Published once per watchRouter. Never freed: a request may still be
  // counting into the table it loaded before a later watchRouter.
  std::atomic<Watched*> watched{nullptr};
  // Serializes watchRouter calls, which grow tables; readers go through watched and do not take
  // it.
  std::mutex watchMutex;
  std::vector<std::unique_ptr<Watched>> tables;
};

// Never destroyed: threads may count while the process exits.
ProcessState& state() {
  static ProcessState* const instance = new ProcessState;
  return *instance;
}

void writeBuildInfo(ExpositionWriter& out) {
  out.family("qel_build_info", "gauge", "The version of qel-wallet-api that runs; always 1.");
  out.sample("qel_build_info", {{"version", QEL_VERSION}}, std::uint64_t{1});
}

void writeInFlight(ExpositionWriter& out, const Watched* watched) {
  out.family("qel_http_requests_in_flight", "gauge",
             "API requests dispatched and not yet answered.");
  const std::int64_t n = watched ? watched->inFlight->load(std::memory_order_relaxed) : 0;
  // The clamp keeps a negative count from wrapping: -1 cast to unsigned would print
  // 18446744073709551615.
  out.sample("qel_http_requests_in_flight", {}, static_cast<std::uint64_t>(n < 0 ? 0 : n));
}

void writeReplyBudget(ExpositionWriter& out, const Watched* watched) {
  // Null without a router or without a budget; each family below then has its header but no
  // sample.
  const ReplyBudget* budget = watched ? watched->replyBudget.get() : nullptr;
  out.family("qel_http_reply_budget_bytes", "gauge",
             "Bytes the replies under way may take at most; 0: no budget.");
  if (budget) out.sample("qel_http_reply_budget_bytes", {}, std::uint64_t{budget->capacity()});
  out.family("qel_http_reply_bytes_in_use", "gauge",
             "Bytes of the replies under way now, charged to the budget.");
  if (budget) out.sample("qel_http_reply_bytes_in_use", {}, std::uint64_t{budget->inUse()});
  out.family("qel_http_reply_budget_refusals_total", "counter",
             "Requests answered 503 because they did not fit in the budget.");
  if (budget) out.sample("qel_http_reply_budget_refusals_total", {}, budget->refusals());
}

void writeLogQueue(ExpositionWriter& out) {
  const auto load = logQueueLoad();
  out.family("qel_log_queue_depth", "gauge", "Log lines waiting for the log writer.");
  if (load) out.sample("qel_log_queue_depth", {}, static_cast<std::uint64_t>(load->depth));
  out.family("qel_log_queue_capacity", "gauge",
             "Log lines the queue holds before logging threads wait.");
  if (load) out.sample("qel_log_queue_capacity", {}, static_cast<std::uint64_t>(load->capacity));
}

}  // namespace

void watchRouter(Router& router) {
  ProcessState& s = state();
  std::lock_guard lock(s.watchMutex);
  s.tables.push_back(std::make_unique<Watched>(Watched{
      RequestMetrics(routePaths(router)), router.requestsInFlight(), router.replyBudget()}));
  // Growth of the vector moves the unique_ptrs, not the tables they own, so this address stays
  // valid for the observer and for readers.
  Watched* table = s.tables.back().get();
  // Release pairs with the acquire load in exposition: a reader that sees the pointer also sees
  // the finished table.
  s.watched.store(table, std::memory_order_release);
  router.setReplyObserver(
      [table](const Route* route, const HttpReply& reply, std::chrono::nanoseconds elapsed) {
        // A null route becomes an empty path, which record counts as unmatched.
        table->requests.record(route ? std::string_view(route->path) : std::string_view(),
                               reply.status, reply.outcome, elapsed, reply.label(kNodeErrorLabel));
      });
}

void recordNodeCall(std::string_view rpc, grpc::StatusCode code) {
  state().node.recordCall(rpc, code);
}

void setNodeUp(std::string_view node, bool up) {
  state().node.setUp(node, up);
}

const NodeMetrics& nodeMetrics() {
  return state().node;
}

std::string exposition() {
  ProcessState& s = state();
  ExpositionWriter out;
  writeProcessMetrics(out, processStart);
  writeBuildInfo(out);
  s.node.write(out);
  // Loaded once, so that the router's sections below all describe the same router even if
  // watchRouter runs meanwhile.
  const Watched* watched = s.watched.load(std::memory_order_acquire);
  writeInFlight(out, watched);
  writeReplyBudget(out, watched);
  if (watched) watched->requests.write(out);
  writeLogQueue(out);
  return out.take();
}

}  // namespace qel::api::metrics
