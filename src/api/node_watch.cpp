#include "api/node_watch.hpp"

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
  // Nobody notifies this condition variable; the predicate stays false so that a spurious wake
  // does not cut the wait short.
  woken.wait_for(lock, stop, duration, [] { return false; });  // ends by time or by stop
  // A stop that arrives just as the time runs out still counts as stopped.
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
  // Shared with the callback, which may run after this function has returned on a stop; locals
  // captured by reference would be gone by then.
  auto slot = std::make_shared<Slot>();
  client.GetMaxBlockHeight(message::req_max_blockHeight(), [slot](HeightAnswer answer) {
    {
      std::lock_guard lock(slot->mutex);
      slot->answer = std::move(answer);
    }
    slot->answered.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  // The predicate is tested first, so an answer that came before this wait is not missed, and one
  // that is already there wins over a stop.
  slot->answered.wait(lock, stop, [&] { return slot->answer.has_value(); });
  // Moved out under the lock, so a late callback cannot write the slot at the same time. Empty
  // when the stop came first.
  return std::move(slot->answer);
}

}  // namespace

void watchNode(const node::QelClient& client, const WatchSettings& settings, std::stop_token stop) {
  bool lost = false;  // "节点已断开" was the last thing said of the node
  while (!stop.stop_requested()) {
    auto answer = askHeight(client, stop);
    if (!answer) return;
    const HeightAnswer& height = *answer;
    metrics::setNodeUp(height.ok());
    if (settings.answered) settings.answered(height.ok());
    if (!height) QEL_LOG(Informational, withValue("节点已断开", height.error().text()));
    if (height && lost) QEL_LOG(Informational, "节点已恢复");
    lost = !height.ok();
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
