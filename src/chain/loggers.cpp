#include "chain/loggers.hpp"

#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <string>

namespace qel::chain {
namespace {

std::shared_ptr<spdlog::logger> makeBackend(const char* name) {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z\t%l\t%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

// JSON string escaping for the field value; log texts may hold quotes.
void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        else
          out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

StructuredLogger::StructuredLogger(std::shared_ptr<spdlog::logger> backend)
    : backend_(std::move(backend)) {}

void StructuredLogger::write(spdlog::level::level_enum level, std::string_view message,
                             const LogField* field) {
  std::string line(message);
  if (field != nullptr) {
    line += "\t{";
    appendQuoted(line, field->key);
    line += ": ";
    appendQuoted(line, field->value);
    line += "}";
  }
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
