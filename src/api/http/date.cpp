/*
 * Splits the time into a UTC day and the clock time since its midnight, then formats both into one
 * fixed buffer.
 */
#include "api/http/date.hpp"

#include <cstdio>

namespace qel::api {

std::string httpDate(std::chrono::system_clock::time_point time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  // Rounds down, not towards zero, so the rest is never negative: one second before 1970 gives 31
  // December 1969 and 23:59:59.
  const auto day = floor<days>(time);
  const year_month_day date(day);
  const weekday weekDay(day);
  const hh_mm_ss clock(floor<seconds>(time - day));
  char text[32];
  // Weekdays count from Sunday as 0, but months from 1, hence the subtraction.
  const int n = std::snprintf(
      text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02lld GMT", kDays[weekDay.c_encoding()],
      static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
      static_cast<int>(date.year()), static_cast<long>(clock.hours().count()),
      static_cast<long>(clock.minutes().count()), static_cast<long long>(clock.seconds().count()));
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace qel::api
