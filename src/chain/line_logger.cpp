/*
 * Builds a complete line in memory and then writes it under the logger's mutex. The three shared
 * loggers are created at first use and differ only in their prefix.
 */
#include "chain/line_logger.hpp"

#include <ctime>

#include <fmt/format.h>

#include "common/whole_line.hpp"

namespace qel::chain {

LineLogger::LineLogger(std::FILE* out, std::string prefix, int flags)
    : out_(out), prefix_(std::move(prefix)), flags_(flags) {}

std::string LineLogger::formatLine(std::string_view message,
                                   std::chrono::system_clock::time_point when) const {
  std::string line = prefix_;
  if (flags_ & (Ldate | Ltime)) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // Fills a local struct, unlike localtime with its shared buffer; this matters because
    // formatting happens before the lock is taken.
    localtime_r(&seconds, &local);
    if (flags_ & Ldate)
      line +=
          fmt::format("{:04}/{:02}/{:02} ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (flags_ & Ltime)
      line += fmt::format("{:02}:{:02}:{:02} ", local.tm_hour, local.tm_min, local.tm_sec);
  }
  line += message;
  // An empty message still gives a line, and one that ends in a break gets no second one.
  if (message.empty() || message.back() != '\n') line.push_back('\n');
  return line;
}

void LineLogger::Println(std::string_view message) {
  const std::string line = formatLine(message, std::chrono::system_clock::now());
  // Taken only for the write, so a slow format does not hold up other threads.
  std::lock_guard lock(mutex_);
  writeWhole(out_, line);
}

LineLogger& InfoLogger() {
  static LineLogger logger(stdout, "INFO: ", LstdFlags);
  return logger;
}

LineLogger& WarnLogger() {
  static LineLogger logger(stdout, "WARN: ", LstdFlags);
  return logger;
}

LineLogger& ErrorLogger() {
  static LineLogger logger(stdout, "EROR: ", LstdFlags);
  return logger;
}

}  // namespace qel::chain
