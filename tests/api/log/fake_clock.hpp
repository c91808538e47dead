#pragma once
// A log clock for tests: local time is UTC, and the present moment is what
// the test sets. A flowing clock moves on with real time from the moment set.

#include <atomic>
#include <chrono>
#include <ctime>

#include "api/log/clock.hpp"

namespace qel::api::testing {

// The moment of a UTC calendar time.
inline LogTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0,
                   int millisecond = 0) {
  using namespace std::chrono;
  const sys_days date =
      year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  return date + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond);
}

class FakeClock final : public LogClock {
 public:
  explicit FakeClock(LogTime start, bool flowing = false) : flowing_(flowing) { set(start); }

  void set(LogTime moment) {
    base_.store(moment);
    setAt_.store(std::chrono::steady_clock::now());
  }

  LogTime now() const override {
    if (!flowing_) return base_.load();
    return base_.load() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::steady_clock::now() - setAt_.load());
  }

  LocalTime local(LogTime moment) const override {
    using namespace std::chrono;
    const auto day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(floor<milliseconds>(moment - day));
    return LocalTime{int(date.year()),
                     static_cast<int>(unsigned(date.month())),
                     static_cast<int>(unsigned(date.day())),
                     static_cast<int>(time.hours().count()),
                     static_cast<int>(time.minutes().count()),
                     static_cast<int>(time.seconds().count()),
                     static_cast<int>(time.subseconds().count())};
  }

  LogTime nextMidnight(LogTime moment) const override {
    return std::chrono::floor<std::chrono::days>(moment) + std::chrono::days(1);
  }

 private:
  bool flowing_;
  std::atomic<LogTime> base_;
  std::atomic<std::chrono::steady_clock::time_point> setAt_;
};

}  // namespace qel::api::testing
