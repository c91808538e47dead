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
#include <vector>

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

// For tests: while a LogCapture lives, every message logged is also kept,
// as the plain (uncoloured) line the file would get, without its line feed.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;
};

}  // namespace qel::api

#define QEL_LOG(level, message) ::qel::api::logMessage(::qel::api::LogLevel::level, (message))
