#pragma once
// The clock of the process log: the moment of a message and its local
// calendar time. Injectable, so that tests control rotation by day and the
// midnight timer.

#include <chrono>

namespace qel::api {

using LogTime = std::chrono::system_clock::time_point;

// A moment as local calendar time, to the millisecond.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const LocalTime&) const = default;
};

class LogClock {
 public:
  virtual ~LogClock() = default;
  virtual LogTime now() const = 0;
  // The local calendar time of a moment.
  virtual LocalTime local(LogTime moment) const = 0;
  // The first local midnight strictly after a moment.
  virtual LogTime nextMidnight(LogTime moment) const = 0;
};

// The system clock in the process's time zone (TZ, /etc/localtime).
const LogClock& systemLogClock();

}  // namespace qel::api
