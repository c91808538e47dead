#pragma once
// Whether the service should get traffic now, as "/readyz" tells a load
// balancer: ready while the watch loop's last call was answered and the
// service is not draining. Written by the watch loop and by the stop, read
// by the admin port; safe from any thread.

#include <atomic>
#include <string_view>

namespace qel::api {

class Readiness {
 public:
  // The watch loop, after each call: the node answered or not.
  void nodeAnswered(bool answered);
  // The stop has begun; the service stays unready until it ends.
  void startDraining();

  // Empty when ready; else why not: "draining", "node unreachable", or
  // "node not asked yet" (before the watch loop's first answer).
  std::string_view reason() const;

 private:
  enum Node { NotAsked, Answered, Unreachable };
  std::atomic<int> node_{NotAsked};
  std::atomic<bool> draining_{false};
};

}  // namespace qel::api
