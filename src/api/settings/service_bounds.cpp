/*
 * Reads the numeric limits and times of the service, then resolves those that depend on the
 * running process. Every number goes through one checked reader, and the first bad one ends the
 * reading with its error. A configured 0 for the connections or the node calls is stored as it is;
 * nodeCallBound and connectionBound turn it into a real bound later, once the channel count and
 * the descriptor limit are known.
 */
#include "api/settings/service_bounds.hpp"

#include <sys/resource.h>

#include <optional>
#include <string>

namespace qel::api {
namespace {

// A setting of `minimum` or more (0 or 1), `fallback` when empty.
Result<std::int64_t> count(const Config& config, std::string_view key, std::int64_t fallback,
                           std::int64_t minimum) {
  // The fallback is held to the minimum as well, so a caller must pass one that is not below it.
  auto value = config.integer(key, fallback);
  if (!value) return value.error();
  if (*value < minimum)
    return Error("configuration key " + std::string(key) + ": \"" + config.string(key) +
                 (minimum > 0 ? "\" is not positive" : "\" is negative"));
  return value;
}

// A deadline setting in milliseconds; 0: none.
Result<std::optional<std::chrono::milliseconds>> deadline(const Config& config,
                                                          std::string_view key,
                                                          std::int64_t fallback) {
  auto value = count(config, key, fallback, 0);
  if (!value) return value.error();
  // 0 becomes an empty optional, not a deadline of zero length.
  if (*value == 0) return std::optional<std::chrono::milliseconds>();
  return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(*value));
}

}  // namespace

Result<ServiceBounds> readServiceBounds(const Config& config) {
  ServiceBounds bounds;
  // NodeCallTimeoutMs, when given, stands for all three deadlines.
  const bool common = !config.string("NodeCallTimeoutMs").empty();
  // Read even when unset, so that a bad value is reported; the 0 it then gives is not used,
  // because `common` is false.
  auto every = count(config, "NodeCallTimeoutMs", 0, 0);
  if (!every) return every.error();
  // With NodeCallTimeoutMs = 7000 each deadline without its own key is 7000; with 0 each is none;
  // when unset they are 30000, none and 5000. A key of its own wins in every case.
  const auto fallback = [&](std::chrono::milliseconds own) {
    return common ? *every : own.count();
  };
  auto query = deadline(config, "NodeQueryTimeoutMs", fallback(kDefaultQueryDeadline));
  if (!query) return query.error();
  bounds.client.callDeadline = *query;
  auto transfer = deadline(config, "NodeTransferTimeoutMs", fallback(std::chrono::milliseconds(0)));
  if (!transfer) return transfer.error();
  bounds.client.transferDeadline = *transfer;
  auto watch = deadline(config, "NodeWatchTimeoutMs", fallback(kDefaultWatchDeadline));
  if (!watch) return watch.error();
  bounds.watch.callDeadline = *watch;
  // The minimum of 1 refuses a wait of 0, which has no "none" meaning here as it has for the
  // deadlines.
  auto interval = count(config, "NodeWatchIntervalMs", bounds.watch.afterAnswer.count(), 1);
  if (!interval) return interval.error();
  bounds.watch.afterAnswer = std::chrono::milliseconds(*interval);
  auto retry = count(config, "NodeWatchRetryMs", bounds.watch.afterFailure.count(), 1);
  if (!retry) return retry.error();
  bounds.watch.afterFailure = std::chrono::milliseconds(*retry);
  auto connections = count(config, "HTTPMaxConnections", 0, 0);
  if (!connections) return connections.error();
  // The cast relies on the minimum of 0 in count: a negative number would turn into a huge bound.
  bounds.maxConnections = static_cast<std::size_t>(*connections);
  auto first = count(config, "HTTPFirstRequestTimeoutMs", bounds.firstRequestTimeout.count(), 1);
  if (!first) return first.error();
  bounds.firstRequestTimeout = std::chrono::milliseconds(*first);
  auto handshakes =
      count(config, "HTTPMaxTlsHandshakes", static_cast<std::int64_t>(bounds.maxTlsHandshakes), 0);
  if (!handshakes) return handshakes.error();
  bounds.maxTlsHandshakes = static_cast<std::size_t>(*handshakes);
  auto budget =
      count(config, "HTTPReplyBudgetBytes", static_cast<std::int64_t>(kDefaultReplyBudgetBytes), 0);
  if (!budget) return budget.error();
  bounds.replyBudgetBytes = static_cast<std::size_t>(*budget);
  auto sendBuffer = count(config, "HTTPSendBufferBytes", 0, 0);
  if (!sendBuffer) return sendBuffer.error();
  bounds.sendBufferBytes = static_cast<std::size_t>(*sendBuffer);
  auto calls = count(config, "NodeMaxConcurrentCalls", 0, 0);
  if (!calls) return calls.error();
  bounds.nodeMaxConcurrentCalls = static_cast<std::size_t>(*calls);
  auto shutdown = count(config, "ShutdownTimeoutMs", bounds.shutdownTimeout.count(), 0);
  if (!shutdown) return shutdown.error();
  bounds.shutdownTimeout = std::chrono::milliseconds(*shutdown);
  return bounds;
}

std::size_t nodeCallBound(const ServiceBounds& bounds, std::size_t channels) {
  return bounds.nodeMaxConcurrentCalls != 0 ? bounds.nodeMaxConcurrentCalls
                                            : node::defaultMaxConcurrentCalls(channels);
}

std::size_t connectionBound(std::size_t configured, std::size_t limit) {
  // A configured value is returned as it is, not cut to the limit. A limit of 0 means unlimited,
  // so 0 (no bound) goes back.
  if (configured != 0 || limit == 0) return configured;
  // A limit of 1024 gives 960. The comparison comes first because the unsigned subtraction would
  // wrap below 64, and the least result is 1 because 0 would read as no bound.
  return limit > kReservedDescriptors ? limit - kReservedDescriptors : 1;
}

std::size_t descriptorLimit() {
  rlimit limit{};
  // A failed call gives 0 as well, so connectionBound then treats the limit as unlimited.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace qel::api
