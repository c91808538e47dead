#pragma once
// The connections to the chain nodes: gRPC channels (plaintext unless NodeTLS
// is on), made once at
// start-up and kept for the life of the process.
//
// Each node of the target (node/node_target.hpp) has channels of its own on
// its address; the client chooses the node of each call (node/node_choice.hpp).
// Several connections to a node are several channels, each with a
// subchannel pool of its own, so that gRPC does not fold them into one
// HTTP/2 connection; the client spreads the node's calls over them.
//
// The dial of start-up blocks without a time limit until a node is ready:
//   - an empty target: waits until stopped (no node is named; the service
//     stays "connecting"); it never succeeds and never errors;
//   - a target the gRPC runtime refuses to build a channel for: a dial
//     error at once, "the target uri is not valid: <target>";
//   - any other: waits until one node answers, however long that takes,
//     including names that do not resolve yet and ports nobody listens on.
// A waiting dial says so: once after the first second, then once a minute.

#include <grpcpp/channel.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "node/credentials.hpp"
#include "node/node_balancing.hpp"
#include "node/node_target.hpp"

namespace qel::node {

// Connections to each node by default: a quarter of the cores, 1 to 8.
unsigned defaultNodeChannels();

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
  // How the client chooses among several nodes (node/node_choice.hpp), and
  // how long a node whose call timed out or found it unavailable gets no
  // new call.
  NodeBalancing balancing = NodeBalancing::PickFirst;
  std::chrono::milliseconds nodeDownFor{5000};
  // Channels of makeChannels and dialBlocking: HTTP/2 connections per node.
  unsigned channels = 1;
  // Plaintext unless NodeTLS is on (node/credentials.hpp).
  NodeCredentials credentials{};
};

using Channels = std::vector<std::shared_ptr<grpc::Channel>>;

// The serving connections: each node's channels, in target order, and how
// calls are to meet them.
struct DialledNodes {
  std::vector<Channels> nodes;
  NodeBalancing balancing = NodeBalancing::PickFirst;
  std::chrono::milliseconds downFor{5000};
};

// Creates one channel without waiting for it (settings.channels
// is not looked at). Calls on it never retry (gRPC's own retries are off).
std::shared_ptr<grpc::Channel> makeChannel(const std::string& target,
                                           const ChannelSettings& settings = {});

// settings.channels channels on `target`, each with its own subchannel pool.
Channels makeChannels(const std::string& target, const ChannelSettings& settings);

// What a waiting dial says, and when.
struct WaitNotice {
  std::function<void()> say;  // nothing when empty
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds every{60000};
};

// Creates the serving channels, settings.channels on each node's own
// address, and waits until one node is ready on them (see above), whichever
// it is: a first node that does not come up holds nobody up. A stop request
// ends the wait with the error "dial cancelled"; the service never asks for
// one.
Result<DialledNodes> dialBlocking(const NodeTarget& target, const ChannelSettings& settings = {},
                                  std::stop_token stop = {}, const WaitNotice& notice = {});

}  // namespace qel::node
