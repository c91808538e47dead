// The node target as the configuration gives it: which texts name nodes,
// what the channels dial, and what a mistake says.
#include "node/node_target.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::node::parseNodeTarget;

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
      // Names are resolved now, IPv4 first.
      {"localhost:1,127.0.0.2:2",
       "ipv4:127.0.0.1:1,127.0.0.2:2",
       {"localhost:1", "127.0.0.2:2"},
       {"ipv4:127.0.0.1:1", "ipv4:127.0.0.2:2"}},
      // No node at all: the dial waits, as it always has.
      {"", "", {}, {}},
      {"   ", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseNodeTarget(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(parsed->channelTarget, c.channelTarget);
    EXPECT_EQ(parsed->nodes, c.nodes);
    EXPECT_EQ(parsed->nodeTargets, c.nodeTargets);
  }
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
    ASSERT_FALSE(parsed.ok()) << parsed->channelTarget;
    // A name that does not resolve carries the resolver's own text after the item.
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(parsed.error().text().starts_with(expected)) << parsed.error().text();
      EXPECT_GT(parsed.error().text().size(), expected.size());
    } else {
      EXPECT_EQ(parsed.error().text(), expected);
    }
  }
}

}  // namespace
