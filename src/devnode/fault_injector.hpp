#pragma once
// The faults in force: one rule per rpc and one for "*" (which serves the
// rpcs without a rule of their own), what each has done, the calls a delay
// is holding back and those a hang keeps. Each rule draws its random
// choices (probability, delay ranges) from a generator seeded with the
// node's seed and the rule's rpc, so that the same calls in the same order
// meet the same faults on every run. Safe to use from many threads.

#include <utility>  // before Asio: Boost 1.74 misses it

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devnode/fault_rule.hpp"

namespace qel::devnode {

// Calls held by hang faults at once; more are answered RESOURCE_EXHAUSTED.
inline constexpr std::size_t kMaxHeldCalls = 10000;

class FaultInjector {
 public:
  explicit FaultInjector(std::string_view seed);
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // Puts the rule in force for its rpc, replacing the one it had (whose
  // held calls are let go); its counts start at 0.
  void set(FaultRule rule);
  // Removes the rule of `rpc`, or every rule when empty, and lets go the
  // calls they hold. Error "no fault set for <rpc>".
  Status clear(std::string_view rpc = {});
  // {"faults":[{<rule>,"calls":<seen>,"injected":<n>},...],"injected":<n>,"held":<n>}
  std::string json() const;
  std::uint64_t injected() const;

  // What a faulted call does: wait `delay`, then end as `end` says.
  struct Action {
    std::chrono::milliseconds delay{0};
    FaultEnd end = FaultEnd::answer;
    grpc::Status status;  // for fail
    std::string rule;     // the rule's rpc
    std::uint64_t generation = 0;
  };
  // None when the call meets no fault (also once stopping).
  std::optional<Action> onCall(std::string_view rpc);

  // Runs `done(false)` after `delay` on the injector's own thread, or
  // `done(true)` at once when stopping.
  void after(std::chrono::milliseconds delay, std::function<void(bool stopping)> done);
  // Keeps `release` until the action's rule is cleared or replaced, or the
  // injector stops; then calls it with the status to answer.
  void hold(const Action& action, std::function<void(grpc::Status)> release);

  // No more faults; waiting and held calls are answered now (UNAVAILABLE
  // "the development node is stopping"). Before the server stops.
  void stop();

 private:
  struct Entry {
    FaultRule rule;
    std::mt19937_64 random;
    std::uint64_t calls = 0, injected = 0, generation = 0;
  };
  struct Held {
    std::string rule;
    std::uint64_t generation = 0;
    std::function<void(grpc::Status)> release;
  };
  std::vector<std::function<void(grpc::Status)>> takeHeld(std::string_view rule);

  std::string seed_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<Held> held_;
  std::uint64_t generations_ = 0;
  std::uint64_t injectedBefore_ = 0;  // by rules since cleared
  bool stopping_ = false;
  boost::asio::io_context timers_;
  std::map<std::uint64_t, std::shared_ptr<boost::asio::steady_timer>> waiting_;
  std::uint64_t nextTimer_ = 0;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace qel::devnode
