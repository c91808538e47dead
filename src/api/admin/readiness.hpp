#pragma once
// Whether the service should get traffic now, as "/readyz" tells a load
// balancer: ready while the watch loop's last call was answered (of
// several nodes: while one serves) and the service is not draining.
// Written by the watch loop and by the stop, read by the admin port; safe
// from any thread.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::api {

class Readiness {
 public:
  // The watch loop, after each call: the node answered or not.
  void nodeAnswered(bool answered);
  // The stop has begun; the service stays unready until it ends.
  void startDraining();
  // The watch loop over several nodes, after each round: the nodes that
  // serve, in target order.
  void nodesServing(std::vector<std::string> names);
  // As last told; none with one node.
  std::optional<std::vector<std::string>> nodesServing() const;

  // Empty when ready; else why not: "draining", "node unreachable", or
  // "node not asked yet" (before the watch loop's first answer).
  std::string_view reason() const;

 private:
  enum Node { NotAsked, Answered, Unreachable };
  std::atomic<int> node_{NotAsked};
  std::atomic<bool> draining_{false};
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> serving_;
};

}  // namespace qel::api
