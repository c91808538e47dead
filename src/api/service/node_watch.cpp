#include "api/service/node_watch.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "api/log/log.hpp"
#include "api/metrics/process.hpp"

namespace qel::api {

bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });  // ends by time or by stop
  return !stop.stop_requested();
}

namespace {

using HeightAnswer = Result<message::res_max_blockHeight>;

// The node's answer to one height call, or nothing when a stop request
// comes first: a node that never answers never holds the loop's thread
// (nor the end of the process) beyond the stop. The call itself then ends
// in its own time, into the shared slot.
std::optional<HeightAnswer> askHeight(const node::QelClient& client, std::stop_token stop) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable_any answered;
    std::optional<HeightAnswer> answer;
  };
  auto slot = std::make_shared<Slot>();
  client.GetMaxBlockHeight(message::req_max_blockHeight(), [slot](HeightAnswer answer) {
    {
      std::lock_guard lock(slot->mutex);
      slot->answer = std::move(answer);
    }
    slot->answered.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  slot->answered.wait(lock, stop, [&] { return slot->answer.has_value(); });
  return std::move(slot->answer);
}

}  // namespace

WatchedNodes::WatchedNodes(const node::NodeTarget& target, const node::QelClient& serving,
                           const node::ClientSettings& client) {
  if (serving.nodeCount() == 0) {
    // No node named: the loop still asks, and hears why nothing answers.
    own_.push_back(std::make_unique<node::QelClient>(serving, client));
    nodes_.push_back({std::string(), own_.back().get()});
    return;
  }
  const bool several = serving.nodeCount() > 1;
  for (std::size_t i = 0; i < serving.nodeCount(); ++i) {
    own_.push_back(std::make_unique<node::QelClient>(serving, i, client));
    nodes_.push_back(
        {i < target.nodes.size() ? target.nodes[i] : std::string(), own_.back().get(), i, several});
  }
}

void watchNodes(const std::vector<WatchedNode>& nodes, const WatchSettings& settings,
                std::stop_token stop) {
  const bool several = nodes.size() > 1;
  // "节点已断开" was the last thing said of the node, by node.
  std::vector<bool> lost(nodes.size(), false);
  while (!stop.stop_requested()) {
    bool allAnswered = true;
    bool anyAnswered = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const WatchedNode& node = nodes[i];
      auto answer = askHeight(*node.client, stop);
      if (!answer) return;
      const HeightAnswer& height = *answer;
      // A node is up while it answers; of several the choice weighs, those
      // it has not marked down serve (a refusal is an answer).
      const bool up = node.chosen ? node.client->serving(node.index) : height.ok();
      metrics::setNodeUp(node.name, up);
      allAnswered = allAnswered && height.ok();
      anyAnswered = anyAnswered || up;
      if (!height)
        QEL_LOG(Informational,
                withValue("节点已断开", several ? node.name + ": " + height.error().text()
                                                : height.error().text()));
      if (height && lost[i])
        QEL_LOG(Informational, several ? withValue("节点已恢复", node.name) : "节点已恢复");
      lost[i] = !height.ok();
    }
    if (settings.answered) settings.answered(anyAnswered);
    if (settings.serving) {
      std::vector<std::string> serving;
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].chosen ? nodes[i].client->serving(nodes[i].index) : !lost[i])
          serving.push_back(nodes[i].name);
      settings.serving(std::move(serving));
    }
    if (!settings.wait(allAnswered ? settings.afterAnswer : settings.afterFailure, stop)) return;
  }
}

std::jthread getNewBlock(const WatchedNodes& nodes, WatchSettings settings) {
  return std::jthread([&nodes, settings = std::move(settings)](std::stop_token stop) {
    watchNodes(nodes.nodes(), settings, stop);
  });
}

}  // namespace qel::api
