#pragma once
// Which node takes the next call, among the nodes of the target in their
// order, and which nodes are marked down. Knows node indices and how a
// call ended, nothing of the transport, so that every node client can use
// it. Lock-free: picking and reporting are a few atomic operations.
//
//   NodeChoice choice(2, NodeBalancing::RoundRobin, std::chrono::milliseconds(5000));
//   auto node = choice.pick(CallKind::Read);          // always a node for a read
//   ... the call on *node ends ...
//   if (choice.report(*node, CallOutcome::TimedOut) == NodeChange::MarkedDown) log it;
//
// A call that times out or finds the node unavailable marks its node down
// for `downFor` (a later failure renews it). A node marked down gets
// no new call, except that once its mark has passed one read at a time may
// go to it (so that a node the watch loop has not asked again yet still
// comes back); any answer from it, to that read, to the watch loop or to a
// call already under way, ends the mark at once. A transfer goes only to a
// node with no mark: with none left it gets no node. A read with every node
// marked goes to the node whose mark ends first.
//
// One node alone is never marked down: it takes every call whatever they
// find.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "node/node_balancing.hpp"

namespace qel::node {

// What a call does to the chain: a transfer hands the node a transaction.
enum class CallKind { Read, Transfer };

// How a call ended, as the node choice sees it: answered (Ok), the node
// could not be reached or went (Unavailable), no answer in time
// (TimedOut), or the node answered with a refusal (Refused: any other
// error the node sends; it serves).
enum class CallOutcome { Ok, Unavailable, TimedOut, Refused };

// What a report changed: nothing, the node is marked down now, or a marked
// node serves again. Each change is reported to exactly one caller.
enum class NodeChange { None, MarkedDown, Serving };

class NodeChoice {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `nodes` at least 1. `clock` gives the time marks are measured on; the
  // steady clock when empty.
  NodeChoice(std::size_t nodes, NodeBalancing balancing, std::chrono::milliseconds downFor,
             Clock clock = {});
  NodeChoice(const NodeChoice&) = delete;
  NodeChoice& operator=(const NodeChoice&) = delete;

  // The node for the next call; nothing only for a transfer when every node
  // is marked down.
  std::optional<std::size_t> pick(CallKind kind);

  // A call on `node` ended so.
  NodeChange report(std::size_t node, CallOutcome outcome);

  // The same by the call's gRPC status code (a cancelled call says nothing
  // of its node: its caller went). The change to tell, if any: the code
  // that marked the node down, or 0 (OK) when it serves again.
  std::optional<int> reportCode(std::size_t node, int grpcCode);

  // No mark on `node`: false from its failure until it answers, even once
  // its mark has passed.
  bool serving(std::size_t node) const;

  std::size_t size() const { return count_; }
  NodeBalancing balancing() const { return balancing_; }
  std::chrono::milliseconds downFor() const { return downFor_; }

 private:
  // Marks are clock ticks since the clock's epoch; 0: no mark.
  std::int64_t now() const;
  // `node` when a read may go to it now: no mark, or one that has passed
  // and this read takes the one try.
  bool takes(std::size_t node, CallKind kind, std::optional<std::int64_t>& now);
  std::size_t earliestMark() const;

  const std::size_t count_;
  const NodeBalancing balancing_;
  const std::chrono::milliseconds downFor_;
  const Clock clock_;
  std::unique_ptr<std::atomic<std::int64_t>[]> downUntil_;
  // round_robin: the turn counter; pick_first: the node that serves now.
  std::atomic<std::size_t> turn_{0};
  std::atomic<std::size_t> current_{0};
};

}  // namespace qel::node
