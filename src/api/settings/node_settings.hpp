#pragma once
// The settings of the node connections, in the configuration file beside
// the service's own keys (looked up like every setting):
//
//   hostHttp_mit_qel = 10.0.0.5:9090,10.0.0.6:9090
//                        one node, or a comma list (node/node_target.hpp)
//   NodeBalancing = pick_first
//                        pick_first (default): the first node that answers
//                        serves every call, the next takes over when it
//                        fails, so a caller's nonce read and transfer meet
//                        the same node; round_robin: every call to the next
//                        ready node
//   NodeChannels = 0     HTTP/2 connections to each node; 0 (default): a
//                        quarter of the cores, 1 to 8 (with NodeTransport
//                        h2: one per HTTP thread, whatever the value)
//   NodeTransport = grpc h2: gRPC's protocol over nghttp2 on each HTTP
//                        thread's own loop; grpc: grpc++'s channels

#include "api/settings/config.hpp"
#include "common/result.hpp"
#include "node/channel.hpp"
#include "node/node_target.hpp"
#include "node/node_transport.hpp"

namespace qel::api {

// The most connections per node a configuration may ask for.
inline constexpr unsigned kMaxNodeChannels = 64;

struct NodeSettings {
  node::NodeTarget target;
  node::ChannelSettings channel;  // balancing and channels as configured
  node::NodeTransport transport = node::kDefaultNodeTransport;
};

// Errors name the key: a target that names no endpoint, a policy that is
// neither name, a channel count that is not an integer from 0 to 64, a
// transport that is neither h2 nor grpc.
Result<NodeSettings> readNodeSettings(const Config& config);

}  // namespace qel::api
