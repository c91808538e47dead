/*
 * Counts finished node calls in a fixed table of rpc by status code and keeps the last known state
 * of each node by name. The table is updated with relaxed atomics and needs no lock; the node list
 * can grow, so a mutex guards it. Writing reads both and skips call series still at zero.
 */
#include "api/metrics/node.hpp"

#include <algorithm>
#include <string>

#include "node/status_text.hpp"

namespace qel::api::metrics {
namespace {

constexpr std::size_t kNoRpc = node::rpcNames.size();

// An unknown name makes std::find return end(), whose distance is the number of names, so the
// result equals kNoRpc and must be checked before it is used as an index.
std::size_t rpcIndex(std::string_view rpc) {
  return static_cast<std::size_t>(std::find(node::rpcNames.begin(), node::rpcNames.end(), rpc) -
                                  node::rpcNames.begin());
}

}  // namespace

std::size_t NodeMetrics::codeIndex(grpc::StatusCode code) {
  const int n = static_cast<int>(code);
  // Codes 0 to 16 keep their number; 17 or -1 lands in the last slot, index 17.
  return n >= 0 && n < static_cast<int>(kCodes) - 1 ? static_cast<std::size_t>(n) : kCodes - 1;
}

void NodeMetrics::recordCall(std::string_view rpc, grpc::StatusCode code) {
  const std::size_t i = rpcIndex(rpc);
  if (i == kNoRpc) return;
  calls_[i][codeIndex(code)].fetch_add(1, std::memory_order_relaxed);
}

void NodeMetrics::setUp(std::string_view node, bool up) {
  std::lock_guard lock(upMutex_);
  const auto known = std::find_if(up_.begin(), up_.end(),
                                  [node](const auto& entry) { return entry.first == node; });
  if (known != up_.end()) {
    known->second = up;
  } else {
    up_.emplace_back(node, up);
  }
}

bool NodeMetrics::anyUp() const {
  std::lock_guard lock(upMutex_);
  // False while no node has been reported yet.
  return std::any_of(up_.begin(), up_.end(), [](const auto& entry) { return entry.second; });
}

std::uint64_t NodeMetrics::calls(std::string_view rpc, grpc::StatusCode code) const {
  const std::size_t i = rpcIndex(rpc);
  return i == kNoRpc ? 0 : calls_[i][codeIndex(code)].load(std::memory_order_relaxed);
}

void NodeMetrics::write(ExpositionWriter& out) const {
  out.family("qel_node_up", "gauge",
             "1 while the chain node answers the watch loop's height query, 0 while it does not.");
  {
    std::lock_guard lock(upMutex_);
    for (const auto& [node, up] : up_)
      out.sample("qel_node_up", {{"node", node}}, static_cast<std::uint64_t>(up ? 1 : 0));
  }
  out.family("qel_node_calls_total", "counter", "Calls to the chain node, by rpc and status code.");
  for (std::size_t r = 0; r < calls_.size(); ++r) {
    for (std::size_t c = 0; c < kCodes; ++c) {
      const std::uint64_t n = calls_[r][c].load(std::memory_order_relaxed);
      if (n == 0) continue;
      // The last column mixes several codes, so it gets the fixed name "other".
      const std::string code =
          c + 1 < kCodes ? node::codeName(static_cast<grpc::StatusCode>(c)) : "other";
      out.sample("qel_node_calls_total", {{"rpc", node::rpcNames[r]}, {"code", code}}, n);
    }
  }
}

}  // namespace qel::api::metrics
