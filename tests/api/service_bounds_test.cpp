/*
 * Checks how configuration text becomes the waits, deadline and connection bound of the service.
 * Each reading test parses a text, hands the Config to readServiceBounds and compares either the
 * members or the exact error text. The connection bound is tested apart from any configuration, by
 * giving connectionBound its two numbers directly.
 */
#include "api/service_bounds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::api {
namespace {

using std::chrono::milliseconds;

// The lookup answers every name with an empty string, so the process environment cannot change a
// result. A parse failure is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the caller then goes on with an empty Config.
Config parsed(std::string_view text) {
  auto config = Config::parse(text, "app.conf", [](std::string_view) { return std::string(); });
  EXPECT_TRUE(config) << (config ? "" : config.error().text());
  return config ? *config : Config();
}

TEST(ServiceBounds, DefaultsAreNoDeadlineTheWatchLoopsWaitsAndTheDescriptorLimit) {
  const auto bounds = readServiceBounds(Config());
  ASSERT_TRUE(bounds);
  EXPECT_FALSE(bounds->client.callDeadline.has_value());
  EXPECT_EQ(bounds->watch.afterAnswer, milliseconds(20000));
  EXPECT_EQ(bounds->watch.afterFailure, milliseconds(10000));
  EXPECT_EQ(bounds->maxConnections, 0u);
  EXPECT_EQ(bounds->shutdownTimeout, milliseconds(15000));
}

TEST(ServiceBounds, ReadsItsKeys) {
  // Two keys stand in [prod], the run mode when none is named, and the rest outside any section,
  // so one call must find both kinds, in any letter case.
  const auto bounds = readServiceBounds(
      parsed("nodecalltimeoutms = 1500\nNODEWATCHINTERVALMS = 200\nNodeWatchRetryMs = 50\n"
             "[prod]\nHTTPMaxConnections = 4\nShutdownTimeoutMs = 250\n"));
  ASSERT_TRUE(bounds) << bounds.error().text();
  EXPECT_EQ(bounds->client.callDeadline, milliseconds(1500));
  EXPECT_EQ(bounds->watch.afterAnswer, milliseconds(200));
  EXPECT_EQ(bounds->watch.afterFailure, milliseconds(50));
  EXPECT_EQ(bounds->maxConnections, 4u);
  EXPECT_EQ(bounds->shutdownTimeout, milliseconds(250));
  // 0 is "none" for the deadline.
  const auto none = readServiceBounds(parsed("NodeCallTimeoutMs = 0\n"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->client.callDeadline.has_value());
}

TEST(ServiceBounds, RefusesValuesThatCannotWork) {
  struct Case {
    std::string text, error;
  };
  const std::vector<Case> cases = {
      {"NodeCallTimeoutMs = -1\n", R"(configuration key NodeCallTimeoutMs: "-1" is negative)"},
      {"NodeCallTimeoutMs = 2s\n",
       R"(configuration key NodeCallTimeoutMs: "2s" is not an integer)"},
      {"NodeWatchIntervalMs = 0\n",
       R"(configuration key NodeWatchIntervalMs: "0" is not positive)"},
      {"NodeWatchRetryMs = -5\n", R"(configuration key NodeWatchRetryMs: "-5" is not positive)"},
      {"HTTPMaxConnections = -1\n", R"(configuration key HTTPMaxConnections: "-1" is negative)"},
      {"ShutdownTimeoutMs = -1\n", R"(configuration key ShutdownTimeoutMs: "-1" is negative)"},
  };
  for (const Case& c : cases) {
    const auto bounds = readServiceBounds(parsed(c.text));
    ASSERT_FALSE(bounds) << c.text;
    EXPECT_EQ(bounds.error().text(), c.error);
  }
}

TEST(ServiceBounds, TheConnectionBoundFollowsTheDescriptorLimitUnlessSet) {
  struct Case {
    std::size_t configured, limit, bound;
  };
  // The sizes are unsigned: subtracting the reserve from a smaller limit would wrap to a huge
  // bound, so small limits must end at 1.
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
