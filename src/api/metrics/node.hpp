#pragma once
// What the service sees of the chain node, in lock-free counters: the calls
// of every client by rpc and gRPC status code, and the node's state as the
// watch loop last found it.

#include <grpcpp/support/status_code_enum.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "api/metrics/text.hpp"
#include "node/rpcs.hpp"

namespace qel::api::metrics {

class NodeMetrics {
 public:
  // One call ended. An rpc that is not one of Greeter's is not counted.
  void recordCall(std::string_view rpc, grpc::StatusCode code);
  // The watch loop's latest finding: the node answered (true) or not.
  void setUp(bool up);

  // qel_node_up (once the watch loop has reported) and qel_node_calls_total
  // (every series that has counted something; codes as the error texts
  // name them: "OK", "Unavailable", "DeadlineExceeded", ...).
  void write(ExpositionWriter& out) const;

  std::uint64_t calls(std::string_view rpc, grpc::StatusCode code) const;  // for tests

 private:
  // Codes 0 to 16, then every other number.
  static constexpr std::size_t kCodes = 18;
  static std::size_t codeIndex(grpc::StatusCode code);

  std::array<std::array<std::atomic<std::uint64_t>, kCodes>, node::rpcNames.size()> calls_{};
  std::atomic<int> up_{-1};  // -1 until the first report
};

}  // namespace qel::api::metrics
