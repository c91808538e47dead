#pragma once
// The one connection to the chain node: a plaintext gRPC channel, made once
// at start-up and kept for the life of the process.
//
// The dial of start-up blocks without a time limit until the channel is
// ready. What it does with the configured target text:
//   - empty text: waits forever (the node is treated as unreachable; the
//     service stays "connecting"); it never succeeds and never errors;
//   - a text the gRPC runtime refuses to build a channel for (for example
//     "dns:", "ipv4:bad", "ipv6:[::1"): a dial error at once, the text
//     "the target uri is not valid: <target>" (the service exits with 1);
//   - any other text (host:port, unix:path, dns:///name:port, ...): waits
//     until a connection is up, however long the node takes to appear,
//     including names that never resolve and ports nobody listens on.

#include <grpcpp/channel.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "common/result.hpp"
#include "node/credentials.hpp"

namespace qel::node {

struct ChannelSettings {
  // Waits between connection attempts while the node is unreachable: the
  // first wait, growing up to the longest.
  std::chrono::milliseconds initialReconnectBackoff{1000};
  std::chrono::milliseconds maxReconnectBackoff{5000};
  // Largest reply the channel takes. A block's CBOR grows with its
  // transactions and their inputs (10,000 token transfers are about 12 MB),
  // well beyond gRPC's default of 4 MiB; a larger reply fails the call with
  // RESOURCE_EXHAUSTED.
  int maxReceiveBytes = 64 * 1024 * 1024;
  // Plaintext unless NodeTLS is on (node/credentials.hpp).
  NodeCredentials credentials{};
};

// Creates the channel without waiting for it. Calls on it never
// retry (gRPC's own retries are switched off).
std::shared_ptr<grpc::Channel> makeChannel(const std::string& target,
                                           const ChannelSettings& settings = {});

// Creates the channel and waits until it is ready (see above). A stop
// request ends the wait with the error "dial cancelled"; the service never
// asks for one.
Result<std::shared_ptr<grpc::Channel>> dialBlocking(const std::string& target,
                                                    const ChannelSettings& settings = {},
                                                    std::stop_token stop = {});

}  // namespace qel::node
