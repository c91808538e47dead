#pragma once
// The JSON form of a log line (LogFormat = json): one object and a line
// feed, members in this order:
//
//   {"time":"2021/09/30 14:05:09.123","level":"I","source":"main.cpp:42",
//    "message":"the message","requestId":""}
//
// "level" is the tag's letter ("plain" for the plain lines of standard
// output), "source" the position tag's text (empty for a plain line).
// Strings escape the quote, the backslash and every control character.

#include <cstdint>
#include <string>
#include <string_view>

#include "api/log/clock.hpp"
#include "api/log/log.hpp"

namespace qel::api {

std::string formatJsonLogLine(const LocalTime& time, LogLevel level, std::string_view file,
                              std::uint32_t line, std::string_view message,
                              std::string_view requestId = {});

// `text` as a JSON string, quotes included, appended to `out`.
void appendJsonString(std::string& out, std::string_view text);

// A plain line of standard output ("a3", "err1 = ...") in the same form.
std::string formatJsonPlainLine(const LocalTime& time, std::string_view text);

}  // namespace qel::api
