#pragma once
// What the HTTP/2 node client is built with: bounds, windows, keepalive and
// reconnect times, node choice and transport security.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qel::node {

enum class NodeBalancing;

struct H2Options {
  // Largest reply message taken; a larger one fails its call with
  // RESOURCE_EXHAUSTED.
  std::size_t maxReceiveBytes = 64 * 1024 * 1024;
  // Receive windows: a 12 MB block reply flows without waiting for window
  // updates one round trip at a time.
  std::int32_t streamWindowBytes = 16 * 1024 * 1024;
  std::int32_t connectionWindowBytes = 64 * 1024 * 1024;
  // While calls are out and nothing came from the node for keepaliveTime, a
  // PING asks whether it is still there (and again no sooner than
  // keepaliveSpacing, which gRPC servers require without data between);
  // no answer within keepaliveTimeout ends the connection.
  std::chrono::milliseconds keepaliveTime{20000};
  std::chrono::milliseconds keepaliveTimeout{20000};
  std::chrono::milliseconds keepaliveSpacing{300000};
  // Waits between connection attempts while a node is unreachable.
  std::chrono::milliseconds initialReconnectBackoff{1000};
  std::chrono::milliseconds maxReconnectBackoff{5000};
  // One attempt (resolve, connect, TLS handshake) at most this long.
  std::chrono::milliseconds connectTimeout{20000};
  // Connections to each node: 0, one for every loop that calls (each HTTP
  // thread its own); N, the first N loops prepared (H2Transport::prepareLoop)
  // own one each and every later loop sends its calls through one of them,
  // in turn, and hears of their end on its own thread.
  std::size_t connectionsPerNode = 0;
  // null: plaintext (HTTP/2 with prior knowledge); else TLS with ALPN h2.
  std::shared_ptr<boost::asio::ssl::context> tls;
  // The name checked in the node's certificate; empty: the node's host.
  std::string serverName;
};

}  // namespace qel::node
