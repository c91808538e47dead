#pragma once
// Outputs of the process log ("console" and "file") and the standard-error
// diagnostics that report their failures.

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/log/clock.hpp"
#include "api/log/log.hpp"
#include "common/result.hpp"

namespace qel::api {

// One formatted message, as every output receives it.
struct LogLine {
  LocalTime time;
  LogLevel level = LogLevel::Informational;
  std::string text;  // the plain line, line feed included
};

class LogOutput {
 public:
  virtual ~LogOutput() = default;
  // "console" or "file", as failures name the output.
  virtual std::string_view name() const = 0;
  // Writes the whole line and flushes it; the error says why it could not.
  virtual Status write(const LogLine& line) = 0;

  // Set while the output's writes fail and its failure has been reported
  // (writeToOutputs), so that a reader gone for good gives one diagnostic,
  // not one per line.
  std::atomic<bool> failureReported{false};
};

// Receives one diagnostic line (without line feed) meant for standard error.
using LogDiagnostics = std::function<void(std::string_view line)>;

// Writes the line (its control characters escaped, api/log/control_escape.hpp)
// and a line feed to standard error, flushed.
void writeToStandardError(std::string_view line);

// Standard output (or another stdio stream): the tag of a text line in its
// colour when LogColor says so (api/log/style.hpp).
class ConsoleLogOutput final : public LogOutput {
 public:
  explicit ConsoleLogOutput(std::FILE* stream = stdout) : stream_(stream) {}
  std::string_view name() const override { return "console"; }
  Status write(const LogLine& line) override;

 private:
  std::FILE* stream_;
};

// Writes the line to each output in turn; a failing output is reported as
// "unable to WriteMsg to adapter:<name>,error:<text>" and the others still
// get the line. An output that keeps failing is reported once, and again
// only after it has written a line since.
void writeToOutputs(const std::vector<LogOutput*>& outputs, const LogLine& line,
                    const LogDiagnostics& diagnostics);

}  // namespace qel::api
