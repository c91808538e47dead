/*
 * Builds the node connection settings key by key and returns at the first value that does not
 * read. The target comes first, because its form decides the transport when NodeTransport is
 * empty. Name and range errors pass through one helper that puts the key in front of the text.
 */
#include "api/settings/node_settings.hpp"

#include <string>

namespace qel::api {
namespace {

Error keyError(std::string_view key, std::string_view text) {
  return Error("configuration key " + std::string(key) + ": " + std::string(text));
}

}  // namespace

Result<NodeSettings> readNodeSettings(const Config& config) {
  NodeSettings settings;
  auto target = node::parseNodeTarget(config.string("hostHttp_mit_qel"));
  if (!target) return keyError("hostHttp_mit_qel", target.error().text());
  settings.target = std::move(target).value();
  // An empty policy leaves the balancing that ChannelSettings starts with.
  if (const std::string policy = config.string("NodeBalancing"); !policy.empty()) {
    auto balancing = node::balancingFromName(policy);
    if (!balancing) return keyError("NodeBalancing", balancing.error().text());
    settings.channel.balancing = *balancing;
  }
  auto channels = config.integer("NodeChannels", 0);
  if (!channels) return channels.error();
  if (*channels < 0 || *channels > kMaxNodeChannels)
    return keyError("NodeChannels", "\"" + config.string("NodeChannels") + "\" is not from 0 to " +
                                        std::to_string(kMaxNodeChannels));
  // Kept apart from the count below, where 0 has already been replaced by the default. The range
  // check above must come before both casts to unsigned.
  settings.channelsGiven = static_cast<unsigned>(*channels);
  settings.channel.channels =
      *channels == 0 ? node::defaultNodeChannels() : static_cast<unsigned>(*channels);
  // The default held in the settings is the fallback, and it passes the same range check as a
  // given value.
  auto downMs = config.integer("NodeDownMs", settings.channel.nodeDownFor.count());
  if (!downMs) return downMs.error();
  if (*downMs < 1 || *downMs > kMaxNodeDownMs)
    return keyError("NodeDownMs", "\"" + config.string("NodeDownMs") + "\" is not from 1 to " +
                                      std::to_string(kMaxNodeDownMs));
  settings.channel.nodeDownFor = std::chrono::milliseconds(*downMs);
  // A given name wins even for a unix target; only an empty setting lets the target decide.
  if (const std::string transport = config.string("NodeTransport"); !transport.empty()) {
    auto chosen = node::transportFromName(transport);
    if (!chosen) return keyError("NodeTransport", chosen.error().text());
    settings.transport = *chosen;
  } else if (settings.target.channelTarget.starts_with("unix")) {
    // The HTTP/2 client reaches nodes over TCP only: a unix-socket node
    // that served before keeps being served, over grpc.
    settings.transport = node::NodeTransport::Grpc;
  }
  return settings;
}

}  // namespace qel::api
