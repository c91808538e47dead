#pragma once
// getNewBlock, the node watch loop: on a thread of its own, asks the node
// for its height (GetMaxBlockHeight); after an answer it waits 20 seconds,
// after a failure it logs "节点已断开", a blank and the error text at
// informational level and waits 10 seconds; then again. The first answer
// after a failure logs "节点已恢复" (the node is back) at informational
// level. It neither reconnects nor changes anything; the height is not used.
//
// With several nodes each round asks every node on that node's own
// connections, whatever the node choice thinks of it, and each answer goes
// to the choice (node/node_choice.hpp): a failed watch call marks its node
// down, an answer ends the mark. The metrics then say which nodes
// serve; a line names the node ("节点已断开 10.0.0.6:9090: rpc
// error: ...", "节点已恢复 10.0.0.6:9090"), the readiness hears whether any
// node serves and which, and the wait after the round is the failure wait
// when any node failed.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/settings/service_bounds.hpp"
#include "node/channel.hpp"
#include "node/node_target.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// Waits the given time unless a stop is requested first; false when stopped.
using WatchWait = std::function<bool(std::chrono::milliseconds, std::stop_token)>;

// A wait on the steady clock that a stop request ends at once.
bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop);

// The times as configured (callDeadline: for the watched nodes' clients,
// WatchedNodes), and how the loop waits and reports.
struct WatchSettings : WatchTimes {
  WatchWait wait = sleepUnlessStopped;
  // Told after each round whether a node answered (one node) or serves
  // (several: not marked down; the readiness); none when empty.
  std::function<void(bool answered)> answered = {};
  // Told after each round the names of the nodes that serve; none when empty.
  std::function<void(std::vector<std::string> serving)> serving = {};
};

// One node the loop asks: its name as configured (the metrics' label), the
// client that reaches it, its index among the client's nodes, and whether
// the client's node choice says if it serves (several nodes) rather than
// its own answer.
struct WatchedNode {
  std::string name;
  const node::QelClient* client = nullptr;
  std::size_t index = 0;
  bool chosen = false;
};

// The nodes of a target as the loop asks them, each through a client of
// its own with the deadline `client` gives and the serving client's call
// observer, on the serving client's connections to that node only, so that
// each answer is that node's and tells the serving client's choice.
// `serving` must outlive this.
class WatchedNodes {
 public:
  WatchedNodes(const node::NodeTarget& target, const node::QelClient& serving,
               const node::ClientSettings& client = {});
  WatchedNodes(const WatchedNodes&) = delete;
  WatchedNodes& operator=(const WatchedNodes&) = delete;

  const std::vector<WatchedNode>& nodes() const { return nodes_; }

 private:
  std::vector<std::unique_ptr<node::QelClient>> own_;
  std::vector<WatchedNode> nodes_;
};

// The loop over several nodes on the calling thread, until a stop is
// requested (the service asks for one when it stops); the nodes' clients
// are asked in turn. A stop ends a wait for a node's answer at once,
// however long the node takes.
void watchNodes(const std::vector<WatchedNode>& nodes, const WatchSettings& settings,
                std::stop_token stop);

// Starts watchNodes on a thread of its own; `nodes` must outlive the
// thread. Destroying the thread object stops and joins the loop.
std::jthread getNewBlock(const WatchedNodes& nodes, WatchSettings settings = {});

}  // namespace qel::api
