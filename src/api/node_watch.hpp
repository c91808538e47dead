#pragma once
// getNewBlock, the node watch loop: on a thread of its own, asks the node
// for its height (GetMaxBlockHeight); after an answer it waits 20 seconds,
// after a failure it logs "节点已断开", a blank and the error text at
// informational level and waits 10 seconds; then again. The first answer
// after a failure logs "节点已恢复" (the node is back) at informational
// level. It neither reconnects nor changes anything; the height is not used.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "node/qel_client.hpp"

namespace qel::api {

// Waits the given time unless a stop is requested first; false when stopped.
using WatchWait = std::function<bool(std::chrono::milliseconds, std::stop_token)>;

// A wait on the steady clock that a stop request ends at once.
bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop);

struct WatchSettings {
  // Deadline of each call (getNewBlock's client); none when empty.
  std::optional<std::chrono::milliseconds> callDeadline;
  std::chrono::milliseconds afterAnswer{20000};
  std::chrono::milliseconds afterFailure{10000};
  WatchWait wait = sleepUnlessStopped;
  // Told after each call whether the node answered (the readiness); none when empty.
  std::function<void(bool answered)> answered;
};

// The loop on the calling thread, until a stop is requested (the service
// asks for one when it stops). A stop ends a wait for the node's answer at
// once, however long the node takes.
void watchNode(const node::QelClient& client, const WatchSettings& settings, std::stop_token stop);

// Starts watchNode on a thread of its own, through a client of its own on
// `client`'s channel with the settings' deadline. The client must outlive
// the thread; destroying the thread object stops and joins the loop.
std::jthread getNewBlock(const node::QelClient& client, WatchSettings settings = {});

}  // namespace qel::api
