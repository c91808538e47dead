/*
 * Checks the access log at two levels: the exact text of a line in both formats, and the file that
 * lines are written to. The file test drives the log with a fake clock, so a change of day needs
 * no waiting, and a path that cannot be opened must give an error.
 */
#include "api/http/access_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "log/fake_clock.hpp"
#include "log/temp_dir.hpp"

namespace qel::api {
namespace {

using std::chrono::microseconds;

// Month, minute and second are below ten, so the expected lines also check the zero padding.
const LocalTime kTime{2021, 9, 30, 14, 5, 9, 123};

TEST(AccessLog, LineHoldsEachFieldInItsPlace) {
  const AccessRecord failedNode{"GET",      "/api/GetBalance",  200,
                                47,         microseconds(1234), "UNAVAILABLE",
                                "trace-42", "127.0.0.1:51234"};
  EXPECT_EQ(formatAccessLine(kTime, failedNode, LogFormat::Text),
            "2021/09/30 14:05:09.123 GET /api/GetBalance 200 47 0.001234 UNAVAILABLE trace-42 "
            "127.0.0.1:51234\n");
  // The empty node must print as "-", and the quote in the request id stays as it is in text but
  // is escaped in JSON.
  const AccessRecord unmatched{"FOO", "unmatched", 405,      0, microseconds(20),
                               "",    "ab\"c",     "[::1]:9"};
  EXPECT_EQ(formatAccessLine(kTime, unmatched, LogFormat::Text),
            "2021/09/30 14:05:09.123 FOO unmatched 405 0 0.000020 - ab\"c [::1]:9\n");
  EXPECT_EQ(formatAccessLine(kTime, unmatched, LogFormat::Json),
            "{\"time\":\"2021/09/30 14:05:09.123\",\"method\":\"FOO\",\"route\":\"unmatched\","
            "\"status\":405,\"bytes\":0,\"duration\":0.000020,\"node\":\"-\","
            "\"requestId\":\"ab\\\"c\",\"client\":\"[::1]:9\"}\n");
}

TEST(AccessLog, AFileRotatesAsTheProcessLogDoes) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::utc(2021, 9, 30, 23, 59, 59, 0));
  auto log = AccessLog::open((dir.path() / "access.log").string(), &clock);
  ASSERT_TRUE(log) << log.error().text();
  const AccessRecord record{"GET", "/api/GetNonce", 200, 44, microseconds(5), "", "id", "c"};
  (*log)->write(record);
  clock.set(testing::utc(2021, 10, 1, 0, 0, 1, 0));  // another day
  (*log)->write(record);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "access.2021-10-01.001.log"));
  // Only the second line is left here: the first went away with the rotated file, whose name bears
  // the new day.
  EXPECT_EQ(dir.read("access.log"),
            "2021/10/01 00:00:01.000 GET /api/GetNonce 200 44 0.000005 - id c\n");
}

TEST(AccessLog, AFileThatCannotBeOpenedIsAnError) {
  const auto log = AccessLog::open("/nonexistent-qel-dir/access.log");
  ASSERT_FALSE(log);
  // rfind() from position 0 is a prefix test; the reason after the colon is not compared.
  EXPECT_EQ(log.error().text().rfind("AccessLog /nonexistent-qel-dir/access.log: ", 0), 0u)
      << log.error().text();
}

}  // namespace
}  // namespace qel::api
