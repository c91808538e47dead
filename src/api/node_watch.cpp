#include "api/node_watch.hpp"

#include <condition_variable>
#include <mutex>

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

void watchNode(const node::QelClient& client, const WatchSettings& settings, std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto height = client.GetMaxBlockHeight(message::req_max_blockHeight(), node::blocking);
    metrics::setNodeUp(height.ok());
    if (!height) QEL_LOG(Informational, withValue("节点已断开", height.error().text()));
    if (!settings.wait(height ? settings.afterAnswer : settings.afterFailure, stop)) return;
  }
}

std::jthread getNewBlock(const node::QelClient& client, WatchSettings settings) {
  return std::jthread([&client, settings = std::move(settings)](std::stop_token stop) {
    const node::QelClient own(client.channel(),
                              node::ClientSettings{settings.callDeadline, settings.callDeadline});
    watchNode(own, settings, stop);
  });
}

}  // namespace qel::api
