#pragma once
// What the service does when the node choice marks one of several nodes
// down or lets it serve again: one log line per change
//
//   [W] ... node 10.0.0.5:9090 marked down for 5000 ms: DEADLINE_EXCEEDED
//   [I] ... node 10.0.0.5:9090 serves again
//
// and qel_node_up and the readiness follow at once, not after the watch
// loop's next round. Shared with the client's calls, which may end after the
// service has gone; safe from any thread.

#include <grpcpp/support/status_code_enum.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api/admin/readiness.hpp"

namespace qel::api {

class NodeChanges {
 public:
  NodeChanges(std::vector<std::string> names, std::chrono::milliseconds downFor,
              std::shared_ptr<Readiness> readiness);

  // `code`: the call's that marked the node down, or OK when it serves again.
  void changed(std::size_t node, grpc::StatusCode code);

 private:
  const std::vector<std::string> names_;
  const std::chrono::milliseconds downFor_;
  const std::shared_ptr<Readiness> readiness_;
  std::unique_ptr<std::atomic<bool>[]> serving_;
};

}  // namespace qel::api
