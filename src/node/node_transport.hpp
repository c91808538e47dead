#pragma once
// How the service reaches its nodes (the setting NodeTransport):
//   h2    gRPC's HTTP/2 protocol over nghttp2, each HTTP thread on a
//         connection of its own loop (node/h2_transport.hpp)
//   grpc  grpc++'s channels, shared by every thread (node/channel.hpp)

#include <string_view>

#include "common/result.hpp"

namespace qel::node {

enum class NodeTransport { H2, Grpc };

// The transport when the configuration names none.
inline constexpr NodeTransport kDefaultNodeTransport = NodeTransport::H2;

std::string_view transportName(NodeTransport transport);
Result<NodeTransport> transportFromName(std::string_view name);

}  // namespace qel::node
