/*
 * Joins a message and an optional key and value into one line and passes it to an spdlog logger on
 * standard error. The public methods differ in level and field and meet in write; the two shared
 * loggers are built at first use.
 */
#include "chain/loggers.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <string>

#include "chain/json_string.hpp"

namespace qel::chain {
namespace {

// Built directly and not registered, so spdlog's registry does not know it. The pattern leaves the
// name out, and flushing from trace up means after each message.
std::shared_ptr<spdlog::logger> makeBackend(const char* name) {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z\t%l\t%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

}  // namespace

StructuredLogger::StructuredLogger(std::shared_ptr<spdlog::logger> backend)
    : backend_(std::move(backend)) {}

// A null field leaves the message alone; key error with value x adds a tab and {"error": "x"}. The
// views are copied into line, so they need to live only until the call returns.
void StructuredLogger::write(spdlog::level::level_enum level, std::string_view message,
                             const LogField* field) {
  std::string line(message);
  if (field != nullptr) {
    line += "\t{";
    appendJsonString(line, field->key);
    line += ": ";
    appendJsonString(line, field->value);
    line += "}";
  }
  // Passed as finished text, so braces in it are not taken for format placeholders.
  backend_->log(level, line);
}

void StructuredLogger::error(std::string_view message, LogField field) {
  write(spdlog::level::err, message, &field);
}
void StructuredLogger::info(std::string_view message, LogField field) {
  write(spdlog::level::info, message, &field);
}
void StructuredLogger::info(std::string_view message) {
  write(spdlog::level::info, message, nullptr);
}

StructuredLogger& Logger() {
  static StructuredLogger logger(makeBackend("chain"));
  return logger;
}

StructuredLogger& SugarLogger() {
  static StructuredLogger logger(makeBackend("chain-sugar"));
  return logger;
}

}  // namespace qel::chain
