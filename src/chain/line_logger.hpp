#pragma once
// The chain library's line loggers. A line is the prefix, then (flag
// Ldate) the local date "2006/01/02" and a blank, (flag Ltime) the local
// time "15:04:05" and a blank, then the message, with a line break added
// when the message does not end in one. Each line is written whole and
// flushed at once; safe from any thread.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace qel::chain {

inline constexpr int Ldate = 1;
inline constexpr int Ltime = 2;
inline constexpr int LstdFlags = Ldate | Ltime;

class LineLogger {
 public:
  // out must outlive the logger.
  LineLogger(std::FILE* out, std::string prefix, int flags);
  LineLogger(const LineLogger&) = delete;
  LineLogger& operator=(const LineLogger&) = delete;

  void Println(std::string_view message);

  // The line that Println writes for a message at a given time.
  std::string formatLine(std::string_view message,
                         std::chrono::system_clock::time_point when) const;

  const std::string& prefix() const { return prefix_; }
  int flags() const { return flags_; }

 private:
  std::FILE* out_;
  std::string prefix_;
  int flags_;
  std::mutex mutex_;
};

// To standard output with the prefixes "INFO: ", "WARN: ", "EROR: " and
// LstdFlags.
LineLogger& InfoLogger();
LineLogger& WarnLogger();
LineLogger& ErrorLogger();

}  // namespace qel::chain
