/*
 * Turns the configured node text into the strings gRPC dials, stopping at the first mistake with
 * an error that quotes it. parseNodeTarget trims the text and picks a path: a scheme goes to
 * parseSchemeTarget, a comma to parseList, and the rest is checked as one host:port and kept as
 * written. Only the list path asks the resolver, so only it can block on a lookup. The helpers
 * pass views into the caller's text, and the result holds copies.
 */
#include "node/node_target.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>

namespace qel::node {
namespace {

constexpr std::array<std::string_view, 5> kSchemes = {"dns", "ipv4", "ipv6", "unix",
                                                      "unix-abstract"};

std::string_view trim(std::string_view text) {
  // The early return matters: for a text of blanks alone, the length below would be computed from
  // npos.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool knownScheme(std::string_view scheme) {
  return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

// A URI scheme: a letter, then letters, digits, "+", "-" or ".".
bool schemeLike(std::string_view text) {
  // The casts are needed because the ctype functions are undefined for a negative char, which a
  // byte above 127 can be.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// The scheme a text starts with, when it has one: "x://..." or "dns:...".
std::string_view schemeOf(std::string_view text) {
  // With "://" any well-formed scheme is returned, so that the caller can name an unknown one in
  // its error. With a bare colon only a known scheme counts, otherwise "localhost:50051" would
  // read as the scheme "localhost".
  if (const std::size_t sep = text.find("://");
      sep != std::string_view::npos && schemeLike(text.substr(0, sep)))
    return text.substr(0, sep);
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && knownScheme(text.substr(0, colon)))
    return text.substr(0, colon);
  return {};
}

std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // At the last item comma is npos and the count is huge, but substr stops at the end of the
    // text. A trailing comma yields an empty last item, which listItems refuses.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// Owned strings, since inet_pton and getaddrinfo need a terminated host.
struct Endpoint {
  std::string host;  // without brackets
  std::string port;
};

// host:port or [IPv6]:port.
Result<Endpoint> parseEndpoint(std::string_view item) {
  std::string_view host;
  std::string_view rest;
  if (item.starts_with('[')) {
    const std::size_t close = item.find(']');
    if (close == std::string_view::npos) return Error(quoted(item) + ": \"[\" is not closed");
    // For "[::1]:50051" close is 4, so host is "::1" and rest is ":50051".
    host = item.substr(1, close - 1);
    rest = item.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      return Error(quoted(item) + ": \"]\" is not followed by \":\" and a port");
  } else {
    // Splitting at the last colon leaves "::1" as the host of "::1:50051", and the colon in it
    // gives the missing brackets away. Without a colon the whole item becomes the host and rest
    // stays empty, which is reported as a missing port.
    const std::size_t colon = item.rfind(':');
    host = item.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : item.substr(colon);
    if (host.find(':') != std::string_view::npos)
      return Error(quoted(item) + ": an IPv6 address needs brackets, as in [::1]:50051");
  }
  if (rest.empty()) return Error(quoted(item) + " has no port (host:port)");
  const std::string_view port = rest.substr(1);
  unsigned number = 0;
  // The parse must reach the end of the port, so "80x" fails. A number too large for unsigned also
  // fails here, while 70000 parses and is refused by the range check.
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || failure != std::errc() || end != port.data() + port.size())
    return Error(quoted(item) + ": port " + quoted(port) + " is not a number");
  if (number < 1 || number > 65535)
    return Error(quoted(item) + ": port " + std::string(port) + " is not from 1 to 65535");
  if (host.empty()) return Error(quoted(item) + " names no host");
  return Endpoint{std::string(host), std::string(port)};
}

// The path of a URI after its scheme: "dns:///a:1" and "dns:a:1" both give "a:1".
std::string_view pathAfterScheme(std::string_view text, std::string_view scheme) {
  std::string_view rest = text.substr(scheme.size() + 1);
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return rest;
}

struct Address {
  int family = AF_INET;
  std::string text;
};

// The addresses of a list item: the literal itself, or what its name
// resolves to now (the IPv4 ones when there are any).
Result<std::vector<Address>> addressesOf(std::string_view item, const Endpoint& endpoint) {
  // Scratch space large enough for either family; only inet_pton's verdict is used. Literals are
  // tried first and so need no lookup.
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  if (::inet_pton(AF_INET, endpoint.host.c_str(), bytes.data()) == 1)
    return std::vector<Address>{{AF_INET, endpoint.host}};
  if (::inet_pton(AF_INET6, endpoint.host.c_str(), bytes.data()) == 1)
    return std::vector<Address>{{AF_INET6, endpoint.host}};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps the resolver from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failure = ::getaddrinfo(endpoint.host.c_str(), nullptr, &hints, &found);
      failure != 0)
    return Error(quoted(item) + ": " + ::gai_strerror(failure));
  // Frees the resolver's list on every way out from here.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  std::vector<Address> v4, v6;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* raw =
        a->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
        ::inet_ntop(a->ai_family, raw, text.data(), text.size()) == nullptr)
      continue;
    auto& list = a->ai_family == AF_INET ? v4 : v6;
    Address address{a->ai_family, text.data()};
    // Repeated addresses are dropped, and the resolver's order is kept.
    if (std::none_of(list.begin(), list.end(),
                     [&](const Address& x) { return x.text == address.text; }))
      list.push_back(std::move(address));
  }
  if (v4.empty() && v6.empty()) return Error(quoted(item) + ": the name has no address");
  // A name with both families contributes only IPv4, so it does not by itself push a list into the
  // "ipv6:" form.
  return v4.empty() ? v6 : v4;
}

// gRPC's address list of the items: "ipv4:" when every address is IPv4,
// else "ipv6:" with IPv4 addresses in their mapped form.
Result<std::string> addressList(const std::vector<std::string_view>& items) {
  // Item order first, then resolver order. A name with two addresses adds two entries with the
  // same port, so this can be longer than items.
  std::vector<std::pair<Address, std::string>> all;  // address, port
  for (const std::string_view item : items) {
    auto endpoint = parseEndpoint(item);
    if (!endpoint) return endpoint.error();
    auto addresses = addressesOf(item, *endpoint);
    if (!addresses) return addresses.error();
    for (auto& address : *addresses) all.emplace_back(std::move(address), endpoint->port);
  }
  const bool v4 =
      std::all_of(all.begin(), all.end(), [](const auto& a) { return a.first.family == AF_INET; });
  std::string target = v4 ? "ipv4:" : "ipv6:";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& [address, port] = all[i];
    if (i > 0) target += ',';
    if (v4) {
      target += address.text + ":" + port;
    } else {
      target += "[" + std::string(address.family == AF_INET ? "::ffff:" : "") + address.text +
                "]:" + port;
    }
  }
  return target;
}

// The items of a comma list, blanks trimmed; none may be empty or carry a scheme.
Result<std::vector<std::string_view>> listItems(std::string_view text) {
  // The items are views into text and are trimmed in place. Errors count from 1, so "a:1,,b:1"
  // names item 2.
  std::vector<std::string_view> items = splitCommas(text);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = trim(items[i]);
    if (items[i].empty())
      return Error(quoted(text) + ": item " + std::to_string(i + 1) + " of the list is empty");
    if (!schemeOf(items[i]).empty())
      return Error(quoted(text) + ": a list takes host:port items only, not " + quoted(items[i]));
  }
  return items;
}

Result<NodeTarget> parseList(std::string_view text) {
  auto items = listItems(text);
  if (!items) return items.error();
  auto target = addressList(*items);
  if (!target) return target.error();
  NodeTarget parsed{std::move(target).value(), {}, {}};
  // nodes and nodeTargets grow together, so an index means the same node in both. A name with
  // several addresses stays one node whose target lists them all. The family is chosen anew for
  // each item: in a mixed list an IPv4 item still gets an "ipv4:" target.
  for (const std::string_view item : *items) {
    parsed.nodes.emplace_back(item);
    auto own = addressList({item});
    if (!own) return own.error();
    parsed.nodeTargets.push_back(std::move(own).value());
  }
  return parsed;
}

// A text with a scheme gRPC knows, kept as it is.
Result<NodeTarget> parseSchemeTarget(std::string_view text, std::string_view scheme) {
  const std::string_view path = pathAfterScheme(text, scheme);
  // Starts as one node with the whole text in all three fields; only a longer address list changes
  // that below.
  NodeTarget parsed{std::string(text), {std::string(text)}, {std::string(text)}};
  // A socket path is only checked for being there; commas and colons in it are left alone.
  if (scheme == "unix" || scheme == "unix-abstract") {
    if (path.empty()) return Error(quoted(text) + " names no socket");
    return parsed;
  }
  if (scheme == "dns") {
    if (path.empty()) return Error(quoted(text) + " names no host");
    auto endpoint = parseEndpoint(path);
    if (!endpoint) return Error(quoted(text) + ": " + endpoint.error().text());
    return parsed;
  }
  // ipv4: and ipv6: take gRPC's own comma lists of addresses.
  auto items = listItems(path);
  if (!items) return items.error();
  // The host must be a literal of the scheme's own family: "ipv4:[::1]:1" is refused, and so is a
  // name.
  const int family = scheme == "ipv4" ? AF_INET : AF_INET6;
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  for (const std::string_view item : *items) {
    auto endpoint = parseEndpoint(item);
    if (!endpoint) return Error(quoted(text) + ": " + endpoint.error().text());
    if (::inet_pton(family, endpoint->host.c_str(), bytes.data()) != 1)
      return Error(quoted(text) + ": " + quoted(endpoint->host) + " is not an " +
                   (family == AF_INET ? "IPv4" : "IPv6") + " address");
  }
  if (items->size() > 1) {
    parsed.nodes.clear();
    parsed.nodeTargets.clear();
    for (const std::string_view item : *items) {
      parsed.nodes.emplace_back(item);
      parsed.nodeTargets.push_back(std::string(scheme) + ":" + std::string(item));
    }
  }
  return parsed;
}

}  // namespace

Result<NodeTarget> parseNodeTarget(std::string_view configured) {
  const std::string_view text = trim(configured);
  // An empty or blank text succeeds, with every field empty.
  if (text.empty()) return NodeTarget{};
  // Must come before the comma test, because an "ipv4:" or "ipv6:" text may hold commas too.
  if (const std::string_view scheme = schemeOf(text); !scheme.empty()) {
    if (!knownScheme(scheme))
      return Error(quoted(text) + ": unknown scheme " + quoted(scheme) +
                   " (dns:, ipv4:, ipv6:, unix:, unix-abstract: or host:port)");
    return parseSchemeTarget(text, scheme);
  }
  if (text.find(',') != std::string_view::npos) return parseList(text);
  // Parsed only to find mistakes; the name is not looked up here.
  auto endpoint = parseEndpoint(text);
  if (!endpoint) return endpoint.error();
  return NodeTarget{std::string(text), {std::string(text)}, {std::string(text)}};
}

}  // namespace qel::node
