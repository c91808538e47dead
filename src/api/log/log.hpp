#pragma once
// The process log of the wallet API service.
//
// A line is: time stamp (24 characters with the blank), level tag and a
// blank, "[file.cpp:line] ", a blank, the message, a line feed. Standard
// output gets the tag inside an ANSI colour sequence; "listener.log" gets
// it plain. Before the log is set up for serving, lines go straight to
// standard output; afterwards through a queue of 1000 lines to one writer.
// The set-up for serving (the file output, the queue) is in api/log/setup.hpp.

#include <source_location>
#include <string>
#include <string_view>

namespace qel::api {

enum class LogLevel {
  Emergency = 0,
  Alert,
  Critical,
  Error,
  Warning,
  Notice,
  Informational,
  Debug,
};

// Writes one message. Safe from any thread.
void logMessage(LogLevel level, std::string_view message,
                std::source_location where = std::source_location::current());

// A message that carries a value: the text, a blank, the value.
inline std::string withValue(std::string_view text, std::string_view value) {
  std::string out;
  out.reserve(text.size() + 1 + value.size());
  out.append(text).append(" ").append(value);
  return out;
}

// Hears every message as it is logged, on the thread that logs it, as the
// plain (uncoloured) line the file would get, without its line feed. Must
// return at once and must not log. The tests' log capture is one.
class LogTap {
 public:
  virtual void heard(std::string_view line) = 0;

 protected:
  ~LogTap() = default;
};

// From now on `tap` hears every message, until removeLogTap(tap); the two
// calls may come from any thread, and a tap hears no message after its removal.
void addLogTap(LogTap& tap);
void removeLogTap(LogTap& tap);

}  // namespace qel::api

#define QEL_LOG(level, message) ::qel::api::logMessage(::qel::api::LogLevel::level, (message))
