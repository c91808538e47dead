#pragma once
// The settings that bound what a slow, silent or missing node and a crowd
// of clients can do to the service, in the configuration file beside the
// service's own keys (looked up like every setting):
//
//   NodeQueryTimeoutMs = 30000   deadline of the queries' and lookups'
//                                node calls; 0: none
//   NodeTransferTimeoutMs = 0    deadline of the transfers' node calls; 0
//                                (default): none, since a transfer cut off
//                                may still be applied and its reply could
//                                only say "unknown"
//   NodeWatchTimeoutMs = 5000    deadline of the watch loop's call, so that a
//                                silent node shows as down; 0: none
//   NodeCallTimeoutMs            when given, the default of the three above
//                                (every node call); 0: none
//   NodeWatchIntervalMs = 20000  the watch loop's wait after an answer
//   NodeWatchRetryMs = 10000     the watch loop's wait after a failure
//   HTTPMaxConnections = 0       API connections served at once; further
//                                clients wait in the listen backlog until
//                                one ends. 0 (default): the process's
//                                descriptor limit less kReservedDescriptors
//   HTTPFirstRequestTimeoutMs = 10000
//                                from accept to the first byte of a
//                                connection's first request (its TLS
//                                handshake included); past it the
//                                connection is closed
//   HTTPMaxTlsHandshakes = 256   TLS handshakes under way at once; at the
//                                bound a waiting client displaces the
//                                oldest one past a second. 0: no bound
//   HTTPReplyBudgetBytes = 268435456
//                                memory for the replies under way, built
//                                or held for clients (api/http/reply_budget.hpp);
//                                past it new requests wait a second, then
//                                answer 503. 0: no budget
//   HTTPSendBufferBytes = 0      each API connection's kernel send buffer
//                                (api/http/limits.hpp); 0: the kernel's own
//   NodeMaxConcurrentCalls = 0   node calls out at once; more wait in order.
//                                0 (default): node::defaultMaxConcurrentCalls
//                                of the node channels
//   ShutdownTimeoutMs = 15000    how long SIGTERM's drain waits for the
//                                requests under way; past it they are cut
//                                and the process exits with status 1
//
// A request holds its connection until its node call ends, so a transfer
// at a node that accepts calls but never answers holds its connection until
// the node answers or the client goes.

#include <chrono>
#include <cstddef>
#include <optional>

#include "api/http/reply_budget.hpp"
#include "api/settings/config.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// Descriptors kept free for the node connection, the log files and the
// administration port when the connection bound follows the process limit.
inline constexpr std::size_t kReservedDescriptors = 64;

inline constexpr std::chrono::milliseconds kDefaultQueryDeadline{30000};
inline constexpr std::chrono::milliseconds kDefaultWatchDeadline{5000};

// The watch loop's times: the deadline of each of its calls (none when
// empty), and its waits after an answer and after a failure.
struct WatchTimes {
  std::optional<std::chrono::milliseconds> callDeadline;
  std::chrono::milliseconds afterAnswer{20000};
  std::chrono::milliseconds afterFailure{10000};
};

struct ServiceBounds {
  node::ClientSettings client;  // the queries', lookups' and transfers' deadlines
  WatchTimes watch;
  std::size_t maxConnections = 0;  // as configured; 0: follow the descriptor limit
  std::chrono::milliseconds firstRequestTimeout{10000};
  std::size_t maxTlsHandshakes = 256;                       // 0: none
  std::size_t replyBudgetBytes = kDefaultReplyBudgetBytes;  // 0: none
  std::size_t sendBufferBytes = 0;                          // 0: the kernel's own
  std::size_t nodeMaxConcurrentCalls = 0;  // as configured; 0: from the channel pool
  std::chrono::milliseconds shutdownTimeout{15000};
};

// The bound on node calls out at once for a client of `channels` node
// channels: NodeMaxConcurrentCalls when set, else the default of the pool.
std::size_t nodeCallBound(const ServiceBounds& bounds, std::size_t channels);

// Errors: a value that is not an integer, is negative, or is 0 for a
// watch wait.
Result<ServiceBounds> readServiceBounds(const Config& config);

// The connection bound to serve with: `configured` when not 0, else the
// soft descriptor limit `descriptorLimit` less kReservedDescriptors (at
// least 1); 0 (no bound) when the descriptor limit is unlimited.
std::size_t connectionBound(std::size_t configured, std::size_t descriptorLimit);

// The soft limit on open descriptors of this process; 0 when unlimited.
std::size_t descriptorLimit();

}  // namespace qel::api
