/*
 * Maps each transport to its setting name and back; names match exactly, so "H2" or an empty name
 * is an error.
 */
#include "node/node_transport.hpp"

#include <string>

namespace qel::node {

std::string_view transportName(NodeTransport transport) {
  return transport == NodeTransport::H2 ? "h2" : "grpc";
}

Result<NodeTransport> transportFromName(std::string_view name) {
  if (name == "h2") return NodeTransport::H2;
  if (name == "grpc") return NodeTransport::Grpc;
  return Error("\"" + std::string(name) + "\" is neither h2 nor grpc");
}

}  // namespace qel::node
