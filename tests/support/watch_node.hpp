#pragma once
// The node watch loop over one client, on the calling thread, until a stop
// is requested: for tests that drive the loop without a WatchedNodes.

#include <stop_token>
#include <string>
#include <utility>

#include "api/service/node_watch.hpp"
#include "node/qel_client.hpp"

namespace qel::test {

inline void watchNode(const node::QelClient& client, const api::WatchSettings& settings,
                      std::stop_token stop, std::string name = {}) {
  api::watchNodes({api::WatchedNode{std::move(name), &client}}, settings, stop);
}

}  // namespace qel::test
