#pragma once
// The bounds a connection lives within, so that slow, idle or oversized
// clients never hold back others.

#include <chrono>
#include <cstddef>
#include <string>

namespace qel::api {

class IdleConnections;  // api/http/idle_connections.hpp

struct HttpLimits {
  // Request line and header fields together; beyond it: 414 when the
  // request line alone is longer, otherwise 431, and the connection closes.
  std::size_t headBytes = 64 * 1024;
  // A request body is read (and dropped) up to this size; beyond it: 413.
  std::size_t bodyBytes = 16 * 1024;
  // Waiting for the first byte of a request, also between keep-alive requests.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
  // From accept to the first byte of the first request (the TLS handshake
  // included): a connection that sends nothing does not hold a descriptor
  // for the idle timeout.
  std::chrono::milliseconds firstRequestTimeout = std::chrono::seconds(10);
  // From a request's first byte to its end: a trickling client is cut off.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
  // Writing one reply to a client that does not read.
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
  // Connections served at once; at the bound, with a new client waiting,
  // the connection idle longest between keep-alive requests is closed, or
  // with none idle the oldest that has not sent its first request, and
  // without either no more are accepted until one ends (further clients
  // wait in the listen backlog). 0: no bound.
  std::size_t maxConnections = 0;
  // TLS handshakes under way at once, counted apart from the connections:
  // each holds about 90 KiB of OpenSSL's state. At the bound, with a new
  // client waiting, the oldest handshake that has taken over a second is
  // closed; without one that old, the client waits in the listen backlog.
  // 0: no bound.
  std::size_t maxTlsHandshakes = 256;
  // The kernel's send buffer of each connection (SO_SNDBUF). A reply the
  // kernel has taken no longer counts in the reply budget; with a bound
  // here, what a client that does not read makes the kernel hold is
  // bounded too, and the rest of its reply stays charged to the budget.
  // 0: the kernel's own, which grows with the connection (net.ipv4.tcp_wmem).
  std::size_t sendBufferBytes = 0;
};

// What every connection of one server shares.
class AccessLog;

struct HttpConnectionSettings {
  HttpLimits limits;
  std::string runMode = "prod";
  // Where a connection registers its waits between requests; none: null.
  IdleConnections* idle = nullptr;
  // Where a TLS connection registers its handshake while it lasts; none: null.
  IdleConnections* handshakes = nullptr;
  // One line per request (api/http/access_log.hpp); none: null.
  AccessLog* accessLog = nullptr;
};

}  // namespace qel::api
