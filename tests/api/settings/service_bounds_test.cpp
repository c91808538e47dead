/*
 * Checks how configuration text becomes the deadlines, waits and limits of the service.
 * readServiceBounds does the reading and refuses values out of range. Two limits are settled in a
 * second step from facts outside the file: nodeCallBound takes the number of channels,
 * connectionBound the descriptor limit, and a configured number wins over both.
 */
#include "api/settings/service_bounds.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

using std::chrono::milliseconds;

TEST(ServiceBounds, DefaultsBoundReadsAndTheWatchButNotTransfers) {
  const auto bounds = readServiceBounds(Config());
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->client.callDeadline, milliseconds(30000));
  // No deadline is an empty optional, not a duration of zero, which as a deadline would already
  // have passed.
  EXPECT_FALSE(bounds->client.transferDeadline.has_value());
  EXPECT_EQ(bounds->watch.callDeadline, milliseconds(5000));
  EXPECT_EQ(bounds->watch.afterAnswer, milliseconds(20000));
  EXPECT_EQ(bounds->watch.afterFailure, milliseconds(10000));
  // 0 here means "not set"; connectionBound later turns it into a number from the descriptor
  // limit.
  EXPECT_EQ(bounds->maxConnections, 0u);
  EXPECT_EQ(bounds->firstRequestTimeout, milliseconds(10000));
  EXPECT_EQ(bounds->maxTlsHandshakes, 256u);
  EXPECT_EQ(bounds->sendBufferBytes, 0u);
  EXPECT_EQ(bounds->shutdownTimeout, milliseconds(15000));
}

TEST(ServiceBounds, ReadsItsKeys) {
  // The keys after [prod] are found because prod is the run mode when none is named; those before
  // it are found outside any section. Each value differs from its default, so a key that was
  // ignored would show.
  const auto bounds = readServiceBounds(
      parsed("nodequerytimeoutms = 1500\nNODETRANSFERTIMEOUTMS = 60000\nNodeWatchTimeoutMs = 700\n"
             "NODEWATCHINTERVALMS = 200\nNodeWatchRetryMs = 50\n[prod]\nHTTPMaxConnections = 4\n"
             "ShutdownTimeoutMs = 250\nHTTPSendBufferBytes = 65536\n"
             "HTTPFirstRequestTimeoutMs = 900\nHTTPMaxTlsHandshakes = 0\n"));
  ASSERT_TRUE(bounds) << bounds.error().text();
  EXPECT_EQ(bounds->client.callDeadline, milliseconds(1500));
  EXPECT_EQ(bounds->client.transferDeadline, milliseconds(60000));
  EXPECT_EQ(bounds->watch.callDeadline, milliseconds(700));
  EXPECT_EQ(bounds->watch.afterAnswer, milliseconds(200));
  EXPECT_EQ(bounds->watch.afterFailure, milliseconds(50));
  EXPECT_EQ(bounds->maxConnections, 4u);
  EXPECT_EQ(bounds->firstRequestTimeout, milliseconds(900));
  // 0 is accepted for this key and replaces the default of 256, so an explicit zero is not
  // mistaken for an absent key.
  EXPECT_EQ(bounds->maxTlsHandshakes, 0u);
  EXPECT_EQ(bounds->sendBufferBytes, 65536u);
  EXPECT_EQ(bounds->shutdownTimeout, milliseconds(250));
}

// NodeCallTimeoutMs, as before, bounds every call; the own keys win over it.
TEST(ServiceBounds, NodeCallTimeoutStandsForEveryDeadlineUnlessOneIsGiven) {
  struct Case {
    std::string text;
    // In order: client.callDeadline, client.transferDeadline and watch.callDeadline. std::nullopt
    // stands for no deadline.
    std::optional<milliseconds> query, transfer, watch;
  };
  // In the third row the shared key gives 300 ms to all three, then the transfer's own 0 removes
  // its deadline alone. In the last row the empty value counts as absent, so the defaults of 30000
  // ms, none and 5000 ms return; a written 0, as in the second row, removes all three.
  const std::vector<Case> cases = {
      {"NodeCallTimeoutMs = 300\n", milliseconds(300), milliseconds(300), milliseconds(300)},
      {"NodeCallTimeoutMs = 0\n", std::nullopt, std::nullopt, std::nullopt},
      {"NodeCallTimeoutMs = 300\nNodeTransferTimeoutMs = 0\n", milliseconds(300), std::nullopt,
       milliseconds(300)},
      {"NodeQueryTimeoutMs = 0\nNodeWatchTimeoutMs = 0\n", std::nullopt, std::nullopt,
       std::nullopt},
      {"NodeCallTimeoutMs =\n", milliseconds(30000), std::nullopt, milliseconds(5000)},
  };
  for (const Case& c : cases) {
    const auto bounds = readServiceBounds(parsed(c.text));
    ASSERT_TRUE(bounds) << c.text;
    EXPECT_EQ(bounds->client.callDeadline, c.query) << c.text;
    EXPECT_EQ(bounds->client.transferDeadline, c.transfer) << c.text;
    EXPECT_EQ(bounds->watch.callDeadline, c.watch) << c.text;
  }
}

// The bound on node calls follows the channel pool unless it is set.
TEST(ServiceBounds, NodeCallBoundFollowsTheChannelsUnlessSet) {
  const auto byDefault = readServiceBounds(parsed(""));
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(nodeCallBound(*byDefault, 1), node::defaultMaxConcurrentCalls(1));
  EXPECT_EQ(nodeCallBound(*byDefault, 3), node::defaultMaxConcurrentCalls(3));
  // Without this, a default that ignored the number of channels would pass the two comparisons
  // above.
  EXPECT_GT(nodeCallBound(*byDefault, 3), nodeCallBound(*byDefault, 1));
  const auto set = readServiceBounds(parsed("NodeMaxConcurrentCalls = 5\n"));
  ASSERT_TRUE(set);
  // The configured 5 is taken as it is, not multiplied by the three channels.
  EXPECT_EQ(nodeCallBound(*set, 3), 5u);
}

TEST(ServiceBounds, RefusesValuesThatCannotWork) {
  struct Case {
    std::string text, error;
  };
  // Two rules for the lower end: deadlines and counts refuse only negative numbers, since 0 has a
  // meaning for them, while the watch's waits and the first-request timeout must be at least 1. A
  // unit, as in "2s", makes the value no integer.
  const std::vector<Case> cases = {
      {"NodeCallTimeoutMs = -1\n", R"(configuration key NodeCallTimeoutMs: "-1" is negative)"},
      {"NodeCallTimeoutMs = 2s\n",
       R"(configuration key NodeCallTimeoutMs: "2s" is not an integer)"},
      {"NodeWatchIntervalMs = 0\n",
       R"(configuration key NodeWatchIntervalMs: "0" is not positive)"},
      {"NodeWatchRetryMs = -5\n", R"(configuration key NodeWatchRetryMs: "-5" is not positive)"},
      {"HTTPMaxConnections = -1\n", R"(configuration key HTTPMaxConnections: "-1" is negative)"},
      {"NodeQueryTimeoutMs = -1\n", R"(configuration key NodeQueryTimeoutMs: "-1" is negative)"},
      {"NodeTransferTimeoutMs = x\n",
       R"(configuration key NodeTransferTimeoutMs: "x" is not an integer)"},
      {"NodeWatchTimeoutMs = -2\n", R"(configuration key NodeWatchTimeoutMs: "-2" is negative)"},
      {"ShutdownTimeoutMs = -1\n", R"(configuration key ShutdownTimeoutMs: "-1" is negative)"},
      {"HTTPFirstRequestTimeoutMs = 0\n",
       R"(configuration key HTTPFirstRequestTimeoutMs: "0" is not positive)"},
      {"HTTPMaxTlsHandshakes = -3\n",
       R"(configuration key HTTPMaxTlsHandshakes: "-3" is negative)"},
  };
  for (const Case& c : cases) {
    const auto bounds = readServiceBounds(parsed(c.text));
    // Stops the test if the value was accepted, because there would be no error to read on the
    // next line.
    ASSERT_FALSE(bounds) << c.text;
    EXPECT_EQ(bounds.error().text(), c.error);
  }
}

TEST(ServiceBounds, TheConnectionBoundFollowsTheDescriptorLimitUnlessSet) {
  struct Case {
    std::size_t configured, limit, bound;
  };
  // The first number is the configured one and 0 leaves the choice to the limit: 0 with 1024 gives
  // 1024 less the reserve, while 100 with 1024 stays 100. The sizes are unsigned, so a limit below
  // the reserve must not simply be subtracted from.
  const Case cases[] = {
      {0, 1024, 1024 - kReservedDescriptors},
      {0, 65536, 65536 - kReservedDescriptors},
      {0, kReservedDescriptors, 1},  // never 0, which would mean no bound
      {0, 10, 1},
      {0, 0, 0},  // an unlimited process: no bound
      {100, 1024, 100},
      {5000, 1024, 5000},  // as configured, even above the limit
  };
  for (const Case& c : cases)
    EXPECT_EQ(connectionBound(c.configured, c.limit), c.bound) << c.configured << " " << c.limit;
  EXPECT_GT(descriptorLimit(), 0u);
}

}  // namespace
}  // namespace qel::api
