#include "node/channel.hpp"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qel::node {
namespace {

// How often a waiting dial looks at the stop request and the notice; not a
// time limit.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);
// How long the other channels get once one is ready.
constexpr auto kSettleTime = std::chrono::milliseconds(1000);

int milliseconds(std::chrono::milliseconds value) {
  return static_cast<int>(value.count());
}

grpc::ChannelArguments channelArguments(const ChannelSettings& settings) {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS,
              milliseconds(settings.initialReconnectBackoff));
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, milliseconds(settings.maxReconnectBackoff));
  args.SetMaxReceiveMessageSize(settings.maxReceiveBytes);
  args.SetLoadBalancingPolicyName(std::string(balancingName(settings.balancing)));
  settings.credentials.applyTo(args);
  return args;
}

// Sleeps one slice, or less when stopped.
void sleepSlice(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, kWaitSlice, [] { return false; });
}

bool anyReady(const Channels& channels) {
  // GetState(true) also asks an idle channel to connect.
  return std::any_of(channels.begin(), channels.end(), [](const auto& channel) {
    return channel->GetState(true) == GRPC_CHANNEL_READY;
  });
}

bool anyNodeReady(const std::vector<Channels>& nodes) {
  // Every node is asked to connect, not only the first ready one.
  bool ready = false;
  for (const Channels& channels : nodes) ready = anyReady(channels) || ready;
  return ready;
}

// A node answers on one channel: the others, perhaps waiting out a
// reconnect backoff from while the node was down, try again now and get a
// moment to come up, so that the first calls find every connection. Nodes
// with no channel ready yet are left to come up in their own time.
void settle(const std::vector<Channels>& nodes) {
  const auto end = std::chrono::system_clock::now() + kSettleTime;
  for (const Channels& channels : nodes) {
    if (!anyReady(channels)) continue;
    for (const auto& channel : channels)
      if (channel->GetState(false) != GRPC_CHANNEL_READY)
        grpc::experimental::ChannelResetConnectionBackoff(channel.get());
    for (const auto& channel : channels) {
      for (auto state = channel->GetState(true); state != GRPC_CHANNEL_READY;
           state = channel->GetState(true)) {
        if (!channel->WaitForStateChange(state, end)) return;
      }
    }
  }
}

// The text each node's channels dial.
std::vector<std::string> nodeTargets(const NodeTarget& target) {
  if (target.channelTarget.empty()) return {};
  if (target.nodeTargets.empty()) return {target.channelTarget};
  return target.nodeTargets;
}

}  // namespace

unsigned defaultNodeChannels() {
  return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 8u);
}

std::shared_ptr<grpc::Channel> makeChannel(const std::string& target,
                                           const ChannelSettings& settings) {
  return grpc::CreateCustomChannel(target, settings.credentials.channelCredentials(),
                                   channelArguments(settings));
}

Channels makeChannels(const std::string& target, const ChannelSettings& settings) {
  grpc::ChannelArguments args = channelArguments(settings);
  // Channels with one shared pool would share each node's one connection.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  Channels channels;
  for (unsigned i = 0; i < std::max(settings.channels, 1u); ++i)
    channels.push_back(
        grpc::CreateCustomChannel(target, settings.credentials.channelCredentials(), args));
  return channels;
}

Result<DialledNodes> dialBlocking(const NodeTarget& target, const ChannelSettings& settings,
                                  std::stop_token stop, const WaitNotice& notice) {
  DialledNodes dialled{{}, settings.balancing, settings.nodeDownFor};
  for (const std::string& node : nodeTargets(target)) {
    dialled.nodes.push_back(makeChannels(node, settings));
    // A channel the runtime could not build answers every call with an
    // error and reports a transient failure before it ever tried to
    // connect; a real channel starts idle.
    if (dialled.nodes.back().front()->GetState(false) == GRPC_CHANNEL_TRANSIENT_FAILURE)
      return Error("the target uri is not valid: " + node);
  }
  auto nextNotice = std::chrono::steady_clock::now() + notice.first;
  for (;;) {
    if (stop.stop_requested()) return Error("dial cancelled");
    if (!dialled.nodes.empty() && anyNodeReady(dialled.nodes)) {
      settle(dialled.nodes);
      return dialled;
    }
    if (const auto now = std::chrono::steady_clock::now(); now >= nextNotice) {
      if (notice.say) notice.say();
      nextNotice = now + notice.every;
    }
    if (dialled.nodes.empty()) {
      sleepSlice(stop);
    } else {
      // A wait on a channel also drives gRPC's polling, by which every
      // node's connection attempt goes on; each node is looked at again
      // after the slice, so no one node holds the dial.
      const auto& first = dialled.nodes.front().front();
      first->WaitForStateChange(first->GetState(false),
                                std::chrono::system_clock::now() + kWaitSlice);
    }
  }
}

}  // namespace qel::node
