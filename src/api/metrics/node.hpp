#pragma once
// What the service sees of the chain node, in lock-free counters: the calls
// of every client by rpc and gRPC status code, and the node's state as the
// watch loop last found it.

#include <grpcpp/support/status_code_enum.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/metrics/text.hpp"
#include "node/rpcs.hpp"

namespace qel::api::metrics {

class NodeMetrics {
 public:
  // One call ended. An rpc that is not one of Greeter's is not counted.
  void recordCall(std::string_view rpc, grpc::StatusCode code);
  // The watch loop's latest finding of one node, by the name the
  // configuration gives it: it answered (true) or not.
  void setUp(std::string_view node, bool up);
  // Whether the watch loop last found at least one node answering.
  bool anyUp() const;

  // qel_node_up{node="..."} (each node once the watch loop has reported on
  // it, in the order first reported) and qel_node_calls_total
  // (every series that has counted something; codes as the error texts
  // name them: "OK", "Unavailable", "DeadlineExceeded", ...).
  void write(ExpositionWriter& out) const;

  std::uint64_t calls(std::string_view rpc, grpc::StatusCode code) const;  // for tests

 private:
  // Codes 0 to 16, then every other number.
  static constexpr std::size_t kCodes = 18;
  static std::size_t codeIndex(grpc::StatusCode code);

  std::array<std::array<std::atomic<std::uint64_t>, kCodes>, node::rpcNames.size()> calls_{};
  // A few nodes, written every few seconds: a lock is cheap here.
  mutable std::mutex upMutex_;
  std::vector<std::pair<std::string, bool>> up_;
};

}  // namespace qel::api::metrics
