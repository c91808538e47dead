/*
 * Checks how the node address and its companion keys become the settings for reaching the node.
 * Each test parses a text and gives it to readNodeSettings, then compares the targets, channel
 * options and transport, or the error text. The address decides more than the target: when no
 * transport is named, its form also chooses the transport.
 */
#include "api/settings/node_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

TEST(NodeSettings, DefaultsArePickFirstAndTheCoreCountsChannels) {
  const auto settings = readNodeSettings(parsed("hostHttp_mit_qel = 127.0.0.1:9090\n"));
  ASSERT_TRUE(settings) << settings.error().text();
  EXPECT_EQ(settings->target.channelTarget, "127.0.0.1:9090");
  EXPECT_EQ(settings->channel.balancing, node::NodeBalancing::PickFirst);
  // The default depends on the machine, so the expected number is asked for rather than written
  // out.
  EXPECT_EQ(settings->channel.channels, node::defaultNodeChannels());
  // channelsGiven keeps "not set" apart from a chosen number: it stays 0 here although
  // channel.channels already holds the default.
  EXPECT_EQ(settings->channelsGiven, 0u);  // h2: one connection per HTTP thread
  EXPECT_EQ(settings->channel.nodeDownFor, std::chrono::milliseconds(5000));
  EXPECT_EQ(settings->transport, node::kDefaultNodeTransport);
}

TEST(NodeSettings, ReadsItsKeysInTheRunModeSection) {
  const auto settings =
      readNodeSettings(parsed("[prod]\nhostHttp_mit_qel = 10.0.0.5:9090, 10.0.0.6:9090\n"
                              "nodebalancing = round_robin\nNODECHANNELS = 5\nnodedownms = 800\n"
                              "NodeTransport = h2\n"));
  ASSERT_TRUE(settings) << settings.error().text();
  // Several addresses are joined behind a single ipv4: prefix, and the blank after the comma is
  // dropped. nodes keeps the bare addresses, while nodeTargets gives each one its own prefix. A
  // lone address, as in the defaults test, stays as written in channelTarget.
  EXPECT_EQ(settings->target.channelTarget, "ipv4:10.0.0.5:9090,10.0.0.6:9090");
  EXPECT_EQ(settings->target.nodes, (std::vector<std::string>{"10.0.0.5:9090", "10.0.0.6:9090"}));
  EXPECT_EQ(settings->channel.balancing, node::NodeBalancing::RoundRobin);
  EXPECT_EQ(settings->channel.channels, 5u);
  EXPECT_EQ(settings->channelsGiven, 5u);
  EXPECT_EQ(settings->channel.nodeDownFor, std::chrono::milliseconds(800));
  EXPECT_EQ(settings->target.nodeTargets,
            (std::vector<std::string>{"ipv4:10.0.0.5:9090", "ipv4:10.0.0.6:9090"}));
  EXPECT_EQ(settings->transport, node::NodeTransport::H2);
  EXPECT_EQ(readNodeSettings(parsed("hostHttp_mit_qel = a:1\nNodeTransport = grpc\n"))->transport,
            node::NodeTransport::Grpc);
}

// Unnamed, the transport is h2, except for a unix-socket node, which only
// grpc reaches; named, it is as named.
TEST(NodeSettings, TheTransportByDefaultAndForUnixSockets) {
  // The last two rows name the transport against what the address alone would choose, so they fail
  // if the address is allowed to override the key.
  const std::vector<std::pair<std::string, node::NodeTransport>> cases = {
      {"hostHttp_mit_qel = 10.0.0.5:9090\n", node::NodeTransport::H2},
      {"hostHttp_mit_qel = 10.0.0.5:9090, 10.0.0.6:9090\n", node::NodeTransport::H2},
      {"hostHttp_mit_qel = unix:/run/qel.sock\n", node::NodeTransport::Grpc},
      {"hostHttp_mit_qel = unix-abstract:qel\n", node::NodeTransport::Grpc},
      {"hostHttp_mit_qel = unix:/run/qel.sock\nNodeTransport = h2\n", node::NodeTransport::H2},
      {"hostHttp_mit_qel = 10.0.0.5:9090\nNodeTransport = grpc\n", node::NodeTransport::Grpc},
  };
  for (const auto& [text, transport] : cases) {
    const auto settings = readNodeSettings(parsed(text));
    ASSERT_TRUE(settings) << text << settings.error().text();
    EXPECT_EQ(settings->transport, transport) << text;
  }
}

TEST(NodeSettings, MistakesNameTheirKey) {
  // After the first row, each text starts with a valid address, so the only mistake is the one the
  // error must name. The numbers lie just outside their ranges: -1 and 65 for 0 to 64, 0 and
  // 3600001 for 1 to 3600000.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hostHttp_mit_qel = 127.0.0.1\n",
       "configuration key hostHttp_mit_qel: \"127.0.0.1\" has no port (host:port)"},
      {"hostHttp_mit_qel = a:1\nNodeBalancing = random\n",
       "configuration key NodeBalancing: \"random\" is neither pick_first nor round_robin"},
      {"hostHttp_mit_qel = a:1\nNodeChannels = -1\n",
       "configuration key NodeChannels: \"-1\" is not from 0 to 64"},
      {"hostHttp_mit_qel = a:1\nNodeChannels = 65\n",
       "configuration key NodeChannels: \"65\" is not from 0 to 64"},
      {"hostHttp_mit_qel = a:1\nNodeChannels = many\n",
       "configuration key NodeChannels: \"many\" is not an integer"},
      {"hostHttp_mit_qel = a:1\nNodeDownMs = 0\n",
       "configuration key NodeDownMs: \"0\" is not from 1 to 3600000"},
      {"hostHttp_mit_qel = a:1\nNodeDownMs = 3600001\n",
       "configuration key NodeDownMs: \"3600001\" is not from 1 to 3600000"},
      {"hostHttp_mit_qel = a:1\nNodeDownMs = soon\n",
       "configuration key NodeDownMs: \"soon\" is not an integer"},
      {"hostHttp_mit_qel = a:1\nNodeTransport = http\n",
       "configuration key NodeTransport: \"http\" is neither h2 nor grpc"},
  };
  for (const auto& [text, expected] : cases) {
    // Adds the text to every failure in this round of the loop, so the assertions below need no
    // message of their own.
    SCOPED_TRACE(text);
    const auto settings = readNodeSettings(parsed(text));
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().text(), expected);
  }
}

}  // namespace
}  // namespace qel::api
