#include "api/log/line.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>

#include "api/log/control_escape.hpp"

namespace qel::api {
namespace {

struct LevelLook {
  std::string_view tag;
  std::string_view colour;
};

// Indexed by the numeric value of the level, so the order here must follow the enumeration.
constexpr std::array<LevelLook, 8> kLooks{{
    {"[M]", "1;37"},
    {"[A]", "1;36"},
    {"[C]", "1;35"},
    {"[E]", "1;31"},
    {"[W]", "1;33"},
    {"[N]", "1;32"},
    {"[I]", "1;34"},
    {"[D]", "1;44"},
}};

// Length of the time stamp with its trailing blank.
constexpr std::size_t kStampLength = 24;

const LevelLook& look(LogLevel level) {
  const auto index = static_cast<std::size_t>(level);
  // A value outside the table takes the last entry, "[D]"; a negative one becomes a huge index and
  // ends there too.
  return kLooks[index < kLooks.size() ? index : kLooks.size() - 1];
}

}  // namespace

std::string_view levelTag(LogLevel level) {
  return look(level).tag;
}
std::string_view levelColour(LogLevel level) {
  return look(level).colour;
}

std::string_view sourceBaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string formatLogLine(const LocalTime& time, LogLevel level, std::string_view file,
                          std::uint32_t line, std::string_view message) {
  std::string out;
  out.reserve(kStampLength + 8 + file.size() + 12 + message.size());
  fmt::format_to(std::back_inserter(out),
                 "{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}.{:03d} {} [{}:{}]  ", time.year,
                 time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                 levelTag(level), sourceBaseName(file), line);
  // Outside texts in the message (a node's error, a path) keep to their line.
  appendControlEscaped(out, message);
  out.push_back('\n');
  return out;
}

std::string colourLogLine(std::string_view plainLine, LogLevel level) {
  const std::string_view tag = levelTag(level);
  // A line that is too short or carries another tag is returned unchanged. The size test comes
  // first because substr throws when its start lies past the end.
  if (plainLine.size() < kStampLength + tag.size() ||
      plainLine.substr(kStampLength, tag.size()) != tag)
    return std::string(plainLine);
  std::string out;
  out.reserve(plainLine.size() + 16);
  out.append(plainLine.substr(0, kStampLength));
  // "[I]" becomes ESC[1;34m[I]ESC[0m, which adds 11 bytes and fits the 16 reserved.
  out.append("\x1b[").append(levelColour(level)).append("m").append(tag).append("\x1b[0m");
  out.append(plainLine.substr(kStampLength + tag.size()));
  return out;
}

}  // namespace qel::api
