#include "api/node_watch.hpp"

#include <condition_variable>
#include <mutex>

#include "api/log/log.hpp"
#include "api/metrics/process.hpp"
#include "node/channel.hpp"

namespace qel::api {

bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });  // ends by time or by stop
  return !stop.stop_requested();
}

WatchedNodes::WatchedNodes(const node::NodeTarget& target, const node::QelClient& serving,
                           const node::ClientSettings& settings) {
  if (target.nodes.size() <= 1) {
    nodes_.push_back({target.nodes.empty() ? std::string() : target.nodes.front(), &serving});
    return;
  }
  for (const std::string& name : target.nodes) {
    own_.push_back(std::make_unique<node::QelClient>(node::makeChannel(name), settings));
    nodes_.push_back({name, own_.back().get()});
  }
}

void watchNodes(const std::vector<WatchedNode>& nodes, const WatchSettings& settings,
                std::stop_token stop) {
  const bool several = nodes.size() > 1;
  while (!stop.stop_requested()) {
    bool allAnswered = true;
    for (const WatchedNode& watched : nodes) {
      auto height =
          watched.client->GetMaxBlockHeight(message::req_max_blockHeight(), node::blocking);
      metrics::setNodeUp(watched.name, height.ok());
      allAnswered = allAnswered && height.ok();
      if (!height)
        QEL_LOG(Informational,
                withValue("节点已断开", several ? watched.name + ": " + height.error().text()
                                                : height.error().text()));
    }
    if (!settings.wait(allAnswered ? settings.afterAnswer : settings.afterFailure, stop)) return;
  }
}

void watchNode(const node::QelClient& client, const WatchSettings& settings, std::stop_token stop,
               std::string name) {
  watchNodes({WatchedNode{std::move(name), &client}}, settings, stop);
}

std::jthread getNewBlock(std::vector<WatchedNode> nodes, WatchSettings settings) {
  return std::jthread([nodes = std::move(nodes), settings = std::move(settings)](
                          std::stop_token stop) { watchNodes(nodes, settings, stop); });
}

std::jthread getNewBlock(const node::QelClient& client, WatchSettings settings) {
  return getNewBlock({WatchedNode{{}, &client}}, std::move(settings));
}

}  // namespace qel::api
