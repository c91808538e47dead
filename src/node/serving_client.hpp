#pragma once
// The service's client of the nodes as NodeTransport chooses it, made after
// the start-up dial: grpc++'s channels (dialBlocking, node/channel.hpp) or
// the HTTP/2 transport (node/h2_transport.hpp), which waits for a node the
// same way and says the same waiting line.

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

#include "common/result.hpp"
#include "node/channel.hpp"
#include "node/credentials.hpp"
#include "node/node_target.hpp"
#include "node/node_transport.hpp"
#include "node/qel_client.hpp"

namespace qel::node {

struct ServingClientSettings {
  NodeTarget target;
  NodeTransport transport = kDefaultNodeTransport;
  // Balancing, connections, bounds; for grpc also the loaded credentials.
  ChannelSettings channel;
  // For h2: the files the TLS context is made from (checked as for grpc),
  // and the connections to each node (0: one per HTTP thread).
  NodeTlsSettings tls;
  std::size_t h2ConnectionsPerNode = 0;
  // For h2: the HTTP threads that call (each with a connection per node of
  // its own unless h2ConnectionsPerNode is less); for the call bound.
  std::size_t httpThreads = 0;
  ClientSettings client;
  // The bound on calls out at once for a client on this many connections
  // per node; the client's own when empty.
  std::function<std::size_t(std::size_t connections)> callBound;
  // Told of every call's end (QelClient's observer); none when empty.
  CallObserver observer;
};

// Errors: as dialBlocking's ("dial cancelled" on a stop, "the target uri is
// not valid: ..."), and for h2 a TLS file that does not load.
Result<std::unique_ptr<QelClient>> dialServingClient(const ServingClientSettings& settings,
                                                     std::stop_token stop,
                                                     const WaitNotice& notice);

}  // namespace qel::node
