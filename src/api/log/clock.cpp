/*
 * Implements the log clock with system_clock and the C library's local time functions, as one
 * stateless object created on first use and shared by all callers.
 */
#include "api/log/clock.hpp"

#include <ctime>

namespace qel::api {
namespace {

class SystemLogClock final : public LogClock {
 public:
  LogTime now() const override { return std::chrono::system_clock::now(); }

  LocalTime local(LogTime moment) const override {
    // floor rounds towards the past, so the milliseconds stay within 0..999 even before 1970: -1
    // ms becomes second -1 plus 999 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(moment - seconds);
    const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900,
                     tm.tm_mon + 1,
                     tm.tm_mday,
                     tm.tm_hour,
                     tm.tm_min,
                     tm.tm_sec,
                     static_cast<int>(millis.count())};
  }

  LogTime nextMidnight(LogTime moment) const override {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += 1;  // mktime normalises the month and year
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // Makes mktime work out daylight saving time for the new date; the flag of the old moment
    // could put the result an hour off when the clocks change in between.
    tm.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&tm);
    if (midnight == static_cast<std::time_t>(-1)) return moment + std::chrono::hours(24);
    return std::chrono::system_clock::from_time_t(midnight);
  }
};

}  // namespace

const LogClock& systemLogClock() {
  static const SystemLogClock clock;
  return clock;
}

}  // namespace qel::api
