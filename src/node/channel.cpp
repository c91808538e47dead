#include "node/channel.hpp"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <condition_variable>
#include <mutex>

namespace qel::node {
namespace {

// How often a waiting dial looks at the stop request; not a time limit.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);

int milliseconds(std::chrono::milliseconds value) {
  return static_cast<int>(value.count());
}

Result<std::shared_ptr<grpc::Channel>> cancelled() {
  return Error("dial cancelled");
}

// An empty target can never connect: wait for the stop request alone.
Result<std::shared_ptr<grpc::Channel>> waitForStop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait(lock, stop, [] { return false; });
  return cancelled();
}

}  // namespace

std::shared_ptr<grpc::Channel> makeChannel(const std::string& target,
                                           const ChannelSettings& settings) {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS,
              milliseconds(settings.initialReconnectBackoff));
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, milliseconds(settings.maxReconnectBackoff));
  args.SetMaxReceiveMessageSize(settings.maxReceiveBytes);
  settings.credentials.applyTo(args);
  return grpc::CreateCustomChannel(target, settings.credentials.channelCredentials(), args);
}

Result<std::shared_ptr<grpc::Channel>> dialBlocking(const std::string& target,
                                                    const ChannelSettings& settings,
                                                    std::stop_token stop) {
  if (target.empty()) return waitForStop(stop);
  auto channel = makeChannel(target, settings);
  // A channel the runtime could not build answers every call with an error
  // and reports a transient failure before it ever tried to connect; a real
  // channel starts idle.
  if (channel->GetState(false) == GRPC_CHANNEL_TRANSIENT_FAILURE) {
    return Error("the target uri is not valid: " + target);
  }
  for (;;) {
    if (stop.stop_requested()) return cancelled();
    const grpc_connectivity_state state = channel->GetState(true);
    if (state == GRPC_CHANNEL_READY) return channel;
    channel->WaitForStateChange(state, std::chrono::system_clock::now() + kWaitSlice);
  }
}

}  // namespace qel::node
