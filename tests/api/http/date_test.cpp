#include "api/http/date.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::api {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(HttpDate, ImfFixdate) {
  struct Case {
    long long unixSeconds;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},   // RFC 9110's example
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},   // leap day
      {1735689599, "Tue, 31 Dec 2024 23:59:59 GMT"},  // last second of a year
      {4102444800, "Fri, 01 Jan 2100 00:00:00 GMT"},  // past 2038
  };
  for (const Case& c : cases)
    EXPECT_EQ(httpDate(system_clock::time_point(seconds(c.unixSeconds))), c.text) << c.unixSeconds;
  // Parts of a second are dropped, not rounded.
  EXPECT_EQ(httpDate(system_clock::time_point(seconds(784111777)) + std::chrono::milliseconds(999)),
            "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace qel::api
