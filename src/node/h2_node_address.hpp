#pragma once
// Where the HTTP/2 client connects for one node as the target names it:
// "host:port", "[v6]:port", "dns:///host:port" or "dns:host:port" (a name
// resolved at each connection attempt), and gRPC's "ipv4:"/"ipv6:" address
// lists (tried in order). Unix sockets are gRPC-client-only.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qel::node {

struct H2HostPort {
  std::string host;  // without brackets
  std::string port;
  bool operator==(const H2HostPort&) const = default;
};

struct H2NodeAddress {
  std::string name;                // the node as the target names it
  std::vector<H2HostPort> places;  // tried in order
  // host:port as the request's :authority, and the default name checked
  // in the node's certificate (the first place's host).
  std::string authority;
};

Result<H2NodeAddress> parseH2NodeAddress(std::string_view node);

}  // namespace qel::node
