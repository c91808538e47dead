#include "api/log/json_line.hpp"

#include <fmt/format.h>

#include "api/log/line.hpp"

namespace qel::api {
namespace {}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

namespace {

std::string jsonLine(const LocalTime& time, std::string_view level, std::string_view source,
                     std::string_view message, std::string_view requestId) {
  std::string out;
  out.reserve(96 + source.size() + message.size() + requestId.size());
  fmt::format_to(
      std::back_inserter(out),
      "{{\"time\":\"{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}.{:03d}\",\"level\":", time.year,
      time.month, time.day, time.hour, time.minute, time.second, time.millisecond);
  appendJsonString(out, level);
  out.append(",\"source\":");
  appendJsonString(out, source);
  out.append(",\"message\":");
  appendJsonString(out, message);
  out.append(",\"requestId\":");
  appendJsonString(out, requestId);
  out.append("}\n");
  return out;
}

}  // namespace

std::string formatJsonLogLine(const LocalTime& time, LogLevel level, std::string_view file,
                              std::uint32_t line, std::string_view message,
                              std::string_view requestId) {
  const std::string_view tag = levelTag(level);  // "[I]"
  return jsonLine(time, tag.substr(1, tag.size() - 2),
                  std::string(sourceBaseName(file)) + ":" + std::to_string(line), message,
                  requestId);
}

std::string formatJsonPlainLine(const LocalTime& time, std::string_view text) {
  return jsonLine(time, "plain", "", text, "");
}

}  // namespace qel::api
