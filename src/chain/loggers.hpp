#pragma once
// The chain library's structured loggers. Nothing configures them, yet the
// Ethereum checks and the block reader write through them from start-up on:
// they write one line per message to standard error, flushed at once.
//   <time>\t<level>\t<message>\t{"error": "<text>"}     (Logger)
//   <time>\t<level>\t<message>                          (SugarLogger)

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace qel::chain {

struct LogField {
  std::string_view key;
  std::string_view value;
};

class StructuredLogger {
 public:
  explicit StructuredLogger(std::shared_ptr<spdlog::logger> backend);

  void error(std::string_view message, LogField field);
  void info(std::string_view message, LogField field);
  // The printf-style front: the caller has already filled its template.
  void info(std::string_view message);

  // The spdlog logger underneath, so that tests can add a sink.
  spdlog::logger& backend() { return *backend_; }

 private:
  void write(spdlog::level::level_enum level, std::string_view message, const LogField* field);
  std::shared_ptr<spdlog::logger> backend_;
};

StructuredLogger& Logger();
StructuredLogger& SugarLogger();

}  // namespace qel::chain
