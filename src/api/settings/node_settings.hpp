#pragma once
// The settings of the node connections, in the configuration file beside
// the service's own keys (looked up like every setting):
//
//   hostHttp_mit_qel = 10.0.0.5:9090,10.0.0.6:9090
//                        one node, or a comma list (node/node_target.hpp)
//   NodeBalancing = pick_first
//                        pick_first (default): one node serves every call,
//                        the first not marked down takes over when it is
//                        (node/node_choice.hpp), so a caller's nonce read and
//                        transfer meet the same node; round_robin: every
//                        call to the next node not marked down
//   NodeChannels = 0     HTTP/2 connections to each node; 0 (default): a
//                        quarter of the cores, 1 to 8 (with NodeTransport
//                        h2: one per HTTP thread, whatever the value)
//   NodeDownMs = 5000    how long a node of several whose call timed out or
//                        found it unavailable gets no new call
//   NodeTransport = grpc h2: gRPC's protocol over nghttp2 on each HTTP
//                        thread's own loop; grpc: grpc++'s channels

#include <cstdint>

#include "api/settings/config.hpp"
#include "common/result.hpp"
#include "node/channel.hpp"
#include "node/node_target.hpp"
#include "node/node_transport.hpp"

namespace qel::api {

// The most connections per node a configuration may ask for.
inline constexpr unsigned kMaxNodeChannels = 64;
// The longest NodeDownMs: an hour.
inline constexpr std::int64_t kMaxNodeDownMs = 3600000;

struct NodeSettings {
  node::NodeTarget target;
  node::ChannelSettings channel;  // balancing and channels as configured
  // NodeChannels as written; 0 when not given (the HTTP/2 transport then
  // has one connection per HTTP thread, grpc the default count above).
  unsigned channelsGiven = 0;
  node::NodeTransport transport = node::kDefaultNodeTransport;
};

// Errors name the key: a target that names no endpoint, a policy that is
// neither name, a channel count that is not an integer from 0 to 64, a
// NodeDownMs that is not from 1 to an hour, a transport that is neither
// h2 nor grpc.
Result<NodeSettings> readNodeSettings(const Config& config);

}  // namespace qel::api
