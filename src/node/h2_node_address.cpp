/*
 * Turns the text that names one node into the places to connect to and the authority its requests
 * carry. parseH2NodeAddress takes off any scheme prefix and gives each host and port piece to
 * hostPort, whose errors quote the whole target rather than the piece. One bad piece fails the
 * whole node, even when earlier pieces were good. Nothing is resolved here: hosts and ports stay
 * text.
 */
#include "node/h2_node_address.hpp"

namespace qel::node {
namespace {

Result<H2HostPort> hostPort(std::string_view text, std::string_view whole) {
  const auto bad = [&](std::string_view why) {
    return Error("the target uri is not valid: " + std::string(whole) + " (" + std::string(why) +
                 ")");
  };
  H2HostPort out;
  std::string_view rest;
  if (text.starts_with("[")) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return bad("unclosed [");
    out.host = std::string(text.substr(1, close - 1));
    rest = text.substr(close + 1);
    if (!rest.starts_with(":")) return bad("no port");
    rest.remove_prefix(1);
  } else {
    // The last colon is the split, so "::1:9000" without brackets gives host "::1" and port
    // "9000".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad("no port");
    out.host = std::string(text.substr(0, colon));
    rest = text.substr(colon + 1);
  }
  if (out.host.empty()) return bad("no host");
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos)
    return bad("the port is not a number");
  out.port = std::string(rest);
  return out;
}

}  // namespace

Result<H2NodeAddress> parseH2NodeAddress(std::string_view node) {
  H2NodeAddress out;
  out.name = std::string(node);
  std::string_view text = node;
  if (text.starts_with("unix:") || text.starts_with("unix-abstract:"))
    return Error("the target uri is not valid: " + std::string(node) +
                 " (NodeTransport h2 reaches nodes over TCP only; use grpc for unix sockets)");
  if (text.starts_with("ipv4:") || text.starts_with("ipv6:")) {
    text.remove_prefix(5);
    while (!text.empty()) {
      const auto comma = text.find(',');
      auto place = hostPort(text.substr(0, comma), node);
      if (!place) return place.error();
      out.places.push_back(std::move(place).value());
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  } else {
    if (text.starts_with("dns:///"))
      text.remove_prefix(7);
    else if (text.starts_with("dns:"))
      text.remove_prefix(4);
    auto place = hostPort(text, node);
    if (!place) return place.error();
    out.places.push_back(std::move(place).value());
  }
  // Only an address list with nothing after its prefix gets here without a place.
  if (out.places.empty()) return Error("the target uri is not valid: " + std::string(node));
  const H2HostPort& first = out.places.front();
  // A colon in the host marks a v6 address, which gets its brackets back: "::1" and "443" become
  // "[::1]:443".
  out.authority =
      (first.host.find(':') != std::string::npos ? "[" + first.host + "]" : first.host) + ":" +
      first.port;
  return out;
}

}  // namespace qel::node
