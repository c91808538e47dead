/*
 * Builds the one client that calls the nodes, over gRPC channels or the HTTP/2 transport. Either
 * way the nodes are dialled first, the bound on concurrent calls is worked out from the number of
 * connections, and only then is the client made. The first error ends the work and is returned as
 * it came.
 */
#include "node/serving_client.hpp"

#include <algorithm>

#include "node/h2_tls.hpp"
#include "node/h2_transport.hpp"

namespace qel::node {
namespace {

H2Options h2Options(const ChannelSettings& channel) {
  H2Options options;
  options.initialReconnectBackoff = channel.initialReconnectBackoff;
  options.maxReconnectBackoff = channel.maxReconnectBackoff;
  options.maxReceiveBytes = static_cast<std::size_t>(channel.maxReceiveBytes);
  return options;
}

}  // namespace

Result<std::unique_ptr<QelClient>> dialServingClient(const ServingClientSettings& settings,
                                                     std::stop_token stop,
                                                     const WaitNotice& notice) {
  // A copy, since the bound computed below replaces maxConcurrentCalls while the caller's settings
  // stay const.
  ClientSettings client = settings.client;
  if (settings.transport == NodeTransport::Grpc) {
    auto dialled = dialBlocking(settings.target, settings.channel, stop, notice);
    if (!dialled) return dialled.error();
    // Counted over all nodes, and before dialled is moved into the client.
    std::size_t channels = 0;
    for (const Channels& node : dialled->nodes) channels += node.size();
    if (settings.callBound) client.maxConcurrentCalls = settings.callBound(channels);
    return std::make_unique<QelClient>(std::move(dialled).value(), client, settings.observer);
  }
  H2Options options = h2Options(settings.channel);
  options.connectionsPerNode = settings.h2ConnectionsPerNode;
  auto tls = makeH2TlsContext(settings.tls);
  if (!tls) return tls.error();
  options.tls = std::move(tls).value();
  options.serverName = settings.tls.serverName;
  H2NodeChoosing choosing{settings.channel.nodeDownFor, {}};
  // Wrapped only when set: a lambda around an empty function would look callable and throw
  // std::bad_function_call at the first change.
  if (const auto& changed = settings.client.nodeChanged)
    choosing.changed = [changed](std::size_t node, int code) {
      changed(node, static_cast<grpc::StatusCode>(code));
    };
  auto transport =
      H2Transport::make(settings.target, settings.channel.balancing, options, std::move(choosing));
  if (!transport) return transport.error();
  if (Status dialled = (*transport)->dial(stop, notice); !dialled) return dialled.error();
  if (settings.callBound) {
    // The connections every loop's calls are spread over, all nodes together.
    std::size_t perNode =
        settings.httpThreads != 0 ? settings.httpThreads : settings.channel.channels;
    if (settings.h2ConnectionsPerNode != 0)
      perNode = std::min(perNode, settings.h2ConnectionsPerNode);
    // With 8 HTTP threads, h2ConnectionsPerNode 2 and 3 nodes, perNode is min(8, 2) = 2 and
    // callBound gets 6; with h2ConnectionsPerNode 0 it gets 24.
    client.maxConcurrentCalls =
        settings.callBound(perNode * std::max<std::size_t>(settings.target.nodes.size(), 1));
  }
  return std::make_unique<QelClient>(std::move(transport).value(), client, settings.observer);
}

}  // namespace qel::node
