#pragma once
// The bytes of one process log line.
//
//   2021/09/30 14:05:09.123 [I] [main.cpp:42]  the message\n
//
// The time stamp is 24 characters with its blank; the level tag and a blank;
// the position tag with the source file's base name; a blank; the message,
// its control characters escaped (api/log/control_escape.hpp); a line feed. The coloured form
// (standard output) wraps the tag in an ANSI colour sequence.

#include <cstdint>
#include <string>
#include <string_view>

#include "api/log/clock.hpp"
#include "api/log/log.hpp"

namespace qel::api {

// "[M]", "[A]", "[C]", "[E]", "[W]", "[N]", "[I]", "[D]".
std::string_view levelTag(LogLevel level);
// The ANSI colour code of a level's tag on standard output ("1;34" for "[I]").
std::string_view levelColour(LogLevel level);

// The part of a path after its last '/'.
std::string_view sourceBaseName(std::string_view path);

// The plain line, line feed included.
std::string formatLogLine(const LocalTime& time, LogLevel level, std::string_view file,
                          std::uint32_t line, std::string_view message);

// The coloured form of a plain line made by formatLogLine.
std::string colourLogLine(std::string_view plainLine, LogLevel level);

}  // namespace qel::api
