/*
 * Decides which calls meet a fault and keeps the delayed and hung ones until they may end. onCall
 * turns a matching rule into an Action; its delay goes through after, and a hang then goes through
 * hold, whose callback waits in held_ until set, clear or stop takes it out. One mutex guards the
 * rules, counts, held calls and timers, and callbacks run only once it is released, so they may
 * call the injector again. Timers run on a single thread that lives as long as the object.
 */
#include "devnode/fault_injector.hpp"

#include <boost/asio/post.hpp>

#include <memory>

#include "crypto/sha.hpp"

namespace qel::devnode {
namespace {

const grpc::Status kStopping(grpc::StatusCode::UNAVAILABLE, "the development node is stopping");
const grpc::Status kReleased(grpc::StatusCode::UNAVAILABLE,
                             "held by a hang fault that was cleared before the call answered");
const grpc::Status kTooManyHeld(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "too many calls held by hang faults");

// The rpc is part of the hashed text, so each rule has its own random sequence and calls to one
// rpc do not shift the draws of another. Setting a rule again restarts its sequence.
std::mt19937_64 generatorFor(std::string_view seed, std::string_view rpc) {
  const std::string text = "qel-devnode faults " + std::string(seed) + " " + std::string(rpc);
  const Hash32 hash = crypto::sha256(asBytes(text));
  std::seed_seq sequence(hash.begin(), hash.end());
  return std::mt19937_64(sequence);
}

}  // namespace

// The work guard keeps run() from returning while no timer is pending. The thread is the last
// member declared, so it starts after everything it uses exists.
FaultInjector::FaultInjector(std::string_view seed)
    : seed_(seed),
      work_(boost::asio::make_work_guard(timers_)),
      thread_([this] { timers_.run(); }) {}

// The order matters: stop() queues the cancelling of the timers, dropping the guard lets run()
// return once the queue is empty, and only then can join() finish.
FaultInjector::~FaultInjector() {
  stop();
  work_.reset();
  thread_.join();
}

void FaultInjector::set(FaultRule rule) {
  std::vector<std::function<void(grpc::Status)>> released;
  {
    std::lock_guard lock(mutex_);
    released = takeHeld(rule.rpc);
    // The old rule's count moves into the running total, so replacing a rule never lowers
    // injected().
    if (auto found = entries_.find(rule.rpc); found != entries_.end())
      injectedBefore_ += found->second.injected;
    Entry entry{rule, generatorFor(seed_, rule.rpc), 0, 0, ++generations_};
    const std::string key = rule.rpc;
    entries_.insert_or_assign(key, std::move(entry));
  }
  for (auto& release : released) release(kReleased);
}

Status FaultInjector::clear(std::string_view rpc) {
  std::vector<std::function<void(grpc::Status)>> released;
  {
    std::lock_guard lock(mutex_);
    // An empty rpc clears every rule, while "*" clears only the rule stored under that name.
    if (rpc.empty()) {
      for (const auto& [key, entry] : entries_) injectedBefore_ += entry.injected;
      entries_.clear();
      released = takeHeld({});
    } else {
      const auto found = entries_.find(rpc);
      if (found == entries_.end()) return Error("no fault set for " + std::string(rpc));
      injectedBefore_ += found->second.injected;
      entries_.erase(found);
      released = takeHeld(rpc);
    }
  }
  for (auto& release : released) release(kReleased);
  return okStatus();
}

// The held calls of one rule, or of all when `rule` is empty.
std::vector<std::function<void(grpc::Status)>> FaultInjector::takeHeld(std::string_view rule) {
  std::vector<std::function<void(grpc::Status)>> out;
  // The caller must hold mutex_, and runs the returned callbacks after unlocking.
  std::erase_if(held_, [&](Held& held) {
    if (!rule.empty() && held.rule != rule) return false;
    out.push_back(std::move(held.release));
    return true;
  });
  return out;
}

std::string FaultInjector::json() const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"faults\":[";
  std::uint64_t injected = injectedBefore_;
  bool first = true;
  for (const auto& [key, entry] : entries_) {
    std::string rule = faultRuleJson(entry.rule);
    // Drops the closing brace so that the counts land inside the rule's own object.
    rule.pop_back();
    out += (first ? "" : ",") + rule + ",\"calls\":" + std::to_string(entry.calls) +
           ",\"injected\":" + std::to_string(entry.injected) + "}";
    injected += entry.injected;
    first = false;
  }
  return out + "],\"injected\":" + std::to_string(injected) +
         ",\"held\":" + std::to_string(held_.size()) + "}";
}

std::uint64_t FaultInjector::injected() const {
  std::lock_guard lock(mutex_);
  std::uint64_t injected = injectedBefore_;
  for (const auto& [key, entry] : entries_) injected += entry.injected;
  return injected;
}

std::optional<FaultInjector::Action> FaultInjector::onCall(std::string_view rpc) {
  std::lock_guard lock(mutex_);
  if (stopping_ || entries_.empty()) return std::nullopt;
  auto found = entries_.find(rpc);
  // "*" is tried only when the rpc has no rule; a rule that lets a call pass does not fall back to
  // it. With every=3, calls 3, 6 and 9 are hit.
  if (found == entries_.end()) found = entries_.find(std::string_view("*"));
  if (found == entries_.end()) return std::nullopt;
  Entry& entry = found->second;
  const FaultRule& rule = entry.rule;
  ++entry.calls;
  if (rule.every != 0 && entry.calls % rule.every != 0) return std::nullopt;
  if (rule.probability &&
      !(std::uniform_real_distribution<double>(0, 1)(entry.random) < *rule.probability))
    return std::nullopt;
  ++entry.injected;
  Action action;
  action.delay = rule.delayMin;
  if (rule.delayMax > rule.delayMin) {
    action.delay = std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(
        rule.delayMin.count(), rule.delayMax.count())(entry.random));
  }
  action.end = rule.end;
  action.status = grpc::Status(rule.code, rule.message);
  action.rule = rule.rpc;
  action.generation = entry.generation;
  return action;
}

void FaultInjector::after(std::chrono::milliseconds delay,
                          std::function<void(bool stopping)> done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      auto timer = std::make_shared<boost::asio::steady_timer>(timers_, delay);
      const std::uint64_t id = nextTimer_++;
      // The map keeps the timer alive and lets stop() find it. The handler ignores the error code
      // and reads stopping_, since a timer may expire just as the node stops.
      waiting_[id] = timer;
      timer->async_wait([this, id, done = std::move(done)](boost::system::error_code) {
        bool stopping;
        {
          std::lock_guard inner(mutex_);
          stopping = stopping_;
          waiting_.erase(id);
        }
        done(stopping);
      });
      return;
    }
  }
  done(true);
}

void FaultInjector::hold(const Action& action, std::function<void(grpc::Status)> release) {
  grpc::Status answer;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(action.rule);
    // The rule may be cleared or replaced during the delay before a hang. An action of generation
    // 1 is not held once its rule has generation 2; it is released at once.
    const bool inForce = found != entries_.end() && found->second.generation == action.generation;
    if (!stopping_ && inForce && held_.size() < kMaxHeldCalls) {
      held_.push_back(Held{action.rule, action.generation, std::move(release)});
      return;
    }
    answer = stopping_ ? kStopping : !inForce ? kReleased : kTooManyHeld;
  }
  release(answer);
}

void FaultInjector::stop() {
  std::vector<std::function<void(grpc::Status)>> released;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    released = takeHeld({});
  }
  for (auto& release : released) release(kStopping);
  // The waiting calls end at once: their timers fire as stopping.
  boost::asio::post(timers_, [this] {
    std::vector<std::shared_ptr<boost::asio::steady_timer>> timers;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, timer] : waiting_) timers.push_back(timer);
    }
    for (auto& timer : timers) timer->cancel();
  });
}

}  // namespace qel::devnode
