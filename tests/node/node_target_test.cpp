// The node target as the configuration gives it: which texts name nodes,
// what the channels dial, and what a mistake says.
#include "node/node_target.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using qel::node::parseNodeTarget;

// One accepted text with the three results the parse must give for it. The two vectors run in
// step: entry i of nodes and entry i of nodeTargets describe the same node, in the order the text
// lists them.
struct Accepted {
  std::string text;
  std::string channelTarget;
  std::vector<std::string> nodes;
  // What each node's own channels dial.
  std::vector<std::string> nodeTargets;
};

TEST(NodeTarget, FormsThatNameNodes) {
  const std::vector<Accepted> cases = {
      // One node: the text as gRPC takes it, unchanged.
      {"127.0.0.1:50051", "127.0.0.1:50051", {"127.0.0.1:50051"}, {"127.0.0.1:50051"}},
      {"  127.0.0.1:50051 ", "127.0.0.1:50051", {"127.0.0.1:50051"}, {"127.0.0.1:50051"}},
      {"localhost:50051", "localhost:50051", {"localhost:50051"}, {"localhost:50051"}},
      {"[::1]:50051", "[::1]:50051", {"[::1]:50051"}, {"[::1]:50051"}},
      {"dns:///node.example:9090",
       "dns:///node.example:9090",
       {"dns:///node.example:9090"},
       {"dns:///node.example:9090"}},
      {"dns://8.8.8.8/node.example:9090",
       "dns://8.8.8.8/node.example:9090",
       {"dns://8.8.8.8/node.example:9090"},
       {"dns://8.8.8.8/node.example:9090"}},
      {"dns:node.example:9090",
       "dns:node.example:9090",
       {"dns:node.example:9090"},
       {"dns:node.example:9090"}},
      {"unix:/run/qel/node.sock",
       "unix:/run/qel/node.sock",
       {"unix:/run/qel/node.sock"},
       {"unix:/run/qel/node.sock"}},
      {"unix-abstract:qel", "unix-abstract:qel", {"unix-abstract:qel"}, {"unix-abstract:qel"}},
      {"ipv4:10.0.0.5:9090", "ipv4:10.0.0.5:9090", {"ipv4:10.0.0.5:9090"}, {"ipv4:10.0.0.5:9090"}},
      // gRPC's own address lists name each address as a node.
      {"ipv4:10.0.0.5:9090,10.0.0.6:9090",
       "ipv4:10.0.0.5:9090,10.0.0.6:9090",
       {"10.0.0.5:9090", "10.0.0.6:9090"},
       {"ipv4:10.0.0.5:9090", "ipv4:10.0.0.6:9090"}},
      {"ipv6:[::1]:1,[::2]:2",
       "ipv6:[::1]:1,[::2]:2",
       {"[::1]:1", "[::2]:2"},
       {"ipv6:[::1]:1", "ipv6:[::2]:2"}},
      // A comma list: in order, blanks around items ignored.
      {"10.0.0.5:9090,10.0.0.6:9090",
       "ipv4:10.0.0.5:9090,10.0.0.6:9090",
       {"10.0.0.5:9090", "10.0.0.6:9090"},
       {"ipv4:10.0.0.5:9090", "ipv4:10.0.0.6:9090"}},
      {" 10.0.0.6:9090 ,\t10.0.0.5:9091 ",
       "ipv4:10.0.0.6:9090,10.0.0.5:9091",
       {"10.0.0.6:9090", "10.0.0.5:9091"},
       {"ipv4:10.0.0.6:9090", "ipv4:10.0.0.5:9091"}},
      // Mixed families: IPv4 in its mapped IPv6 form, each node in its own.
      {"10.0.0.5:1,[::1]:2",
       "ipv6:[::ffff:10.0.0.5]:1,[::1]:2",
       {"10.0.0.5:1", "[::1]:2"},
       {"ipv4:10.0.0.5:1", "ipv6:[::1]:2"}},
      // No node at all: the dial waits, as it always has.
      {"", "", {}, {}},
      {"   ", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseNodeTarget(c.text);
    // The lines below read through `parsed`, which holds a target only on success, so this has to
    // be an ASSERT. It ends the whole test, and the rows after a refused one are then not tried.
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(parsed->channelTarget, c.channelTarget);
    EXPECT_EQ(parsed->nodes, c.nodes);
    EXPECT_EQ(parsed->nodeTargets, c.nodeTargets);
  }
}

// The IPv4 addresses this machine's resolver gives for "localhost": none on
// a bare system without /etc/hosts and without a DNS server that knows it.
std::vector<std::string> localhostIPv4() {
  // Value-initialised because getaddrinfo expects the hint members that are not set here to be
  // zero or null.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver may list the same address once for each type it knows, and
  // the list would hold repeats.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // On failure there is no result list to free, so the early return skips freeaddrinfo.
  if (::getaddrinfo("localhost", nullptr, &hints, &found) != 0) return {};
  std::vector<std::string> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // INET_ADDRSTRLEN counts the terminating zero, so the longest dotted address, 15 characters,
    // still fits.
    std::array<char, INET_ADDRSTRLEN> text{};
    // The cast relies on the AF_INET hint: each entry returned is then an IPv4 one, and its
    // address is a sockaddr_in.
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size()) != nullptr &&
        (addresses.empty() || addresses.back() != text.data()))
      addresses.emplace_back(text.data());
  }
  ::freeaddrinfo(found);
  // The strings are copies, so they outlive the resolver's list freed above.
  return addresses;
}

TEST(NodeTarget, NamesInAListAreResolvedNow) {
  if (localhostIPv4() != std::vector<std::string>{"127.0.0.1"})
    GTEST_SKIP() << "\"localhost\" does not resolve to 127.0.0.1 alone on this machine "
                    "(no /etc/hosts entry?), and the list case names it";
  // IPv4 first; the item keeps its name as the node's.
  auto parsed = parseNodeTarget("localhost:1,127.0.0.2:2");
  ASSERT_TRUE(parsed.ok()) << parsed.error().text();
  EXPECT_EQ(parsed->channelTarget, "ipv4:127.0.0.1:1,127.0.0.2:2");
  EXPECT_EQ(parsed->nodes, (std::vector<std::string>{"localhost:1", "127.0.0.2:2"}));
  EXPECT_EQ(parsed->nodeTargets,
            (std::vector<std::string>{"ipv4:127.0.0.1:1", "ipv4:127.0.0.2:2"}));
}

TEST(NodeTarget, MistakesAreSaidClearly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "\"127.0.0.1\" has no port (host:port)"},
      {"node.example", "\"node.example\" has no port (host:port)"},
      {"127.0.0.1:", "\"127.0.0.1:\": port \"\" is not a number"},
      {"127.0.0.1:http", "\"127.0.0.1:http\": port \"http\" is not a number"},
      {"127.0.0.1:50051x", "\"127.0.0.1:50051x\": port \"50051x\" is not a number"},
      {"127.0.0.1:-1", "\"127.0.0.1:-1\": port \"-1\" is not a number"},
      {"127.0.0.1:0", "\"127.0.0.1:0\": port 0 is not from 1 to 65535"},
      {"127.0.0.1:65536", "\"127.0.0.1:65536\": port 65536 is not from 1 to 65535"},
      {":50051", "\":50051\" names no host"},
      {"::1:50051", "\"::1:50051\": an IPv6 address needs brackets, as in [::1]:50051"},
      {"[::1:50051", "\"[::1:50051\": \"[\" is not closed"},
      {"[::1]", "\"[::1]\" has no port (host:port)"},
      {"http://127.0.0.1:50051",
       "\"http://127.0.0.1:50051\": unknown scheme \"http\" (dns:, ipv4:, ipv6:, unix:, "
       "unix-abstract: or host:port)"},
      {"grpc://node:1",
       "\"grpc://node:1\": unknown scheme \"grpc\" (dns:, ipv4:, ipv6:, unix:, unix-abstract: "
       "or host:port)"},
      {"dns:", "\"dns:\" names no host"},
      {"dns:///", "\"dns:///\" names no host"},
      {"dns:///node.example", "\"dns:///node.example\": \"node.example\" has no port (host:port)"},
      {"unix:", "\"unix:\" names no socket"},
      {"ipv4:bad", "\"ipv4:bad\": \"bad\" has no port (host:port)"},
      {"ipv4:node.example:1", "\"ipv4:node.example:1\": \"node.example\" is not an IPv4 address"},
      {"ipv6:[::1", "\"ipv6:[::1\": \"[::1\": \"[\" is not closed"},
      {"ipv4:10.0.0.5:1,", "\"10.0.0.5:1,\": item 2 of the list is empty"},
      // Lists.
      {"10.0.0.5:1,,10.0.0.6:1", "\"10.0.0.5:1,,10.0.0.6:1\": item 2 of the list is empty"},
      {",10.0.0.5:1", "\",10.0.0.5:1\": item 1 of the list is empty"},
      {"10.0.0.5:1, ", "\"10.0.0.5:1,\": item 2 of the list is empty"},
      {"10.0.0.5:1,10.0.0.6", "\"10.0.0.6\" has no port (host:port)"},
      {"10.0.0.5:1,10.0.0.6:x", "\"10.0.0.6:x\": port \"x\" is not a number"},
      {"10.0.0.5:1,dns:///a:1",
       "\"10.0.0.5:1,dns:///a:1\": a list takes host:port items only, not \"dns:///a:1\""},
      {"10.0.0.5:1, dns:a:1",
       "\"10.0.0.5:1, dns:a:1\": a list takes host:port items only, not \"dns:a:1\""},
      {"10.0.0.5:1,no-such-host.invalid:1", "\"no-such-host.invalid:1\": "},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parseNodeTarget(text);
    // The message is evaluated only when the assertion fails, which is when the parse succeeded
    // and there is a target to print.
    ASSERT_FALSE(parsed.ok()) << parsed->channelTarget;
    // A name that does not resolve carries the resolver's own text after the item.
    if (expected.ends_with(": ")) {
      // The resolver's wording differs between systems, so only the part before it is fixed.
      EXPECT_TRUE(parsed.error().text().starts_with(expected)) << parsed.error().text();
      // The prefix alone would pass the check above; a longer text proves that a reason follows
      // it.
      EXPECT_GT(parsed.error().text().size(), expected.size());
    } else {
      EXPECT_EQ(parsed.error().text(), expected);
    }
  }
}

}  // namespace
