#pragma once
// How the process log writes its lines, set once at start-up from the
// configuration (LogColor, LogFormat) and read by every output.
//
//   text: the line of api/log/line.hpp; on standard output the level tag in
//         colour: always (the default), only when it is a terminal (auto),
//         or never.
//   json: one JSON object a line, on both outputs, never coloured:
//         {"time":"2021/09/30 14:05:09.123","level":"I","source":"main.cpp:42",
//          "message":"...","requestId":"..."}
//         (requestId empty for a line of no request). The plain lines of
//         standard output take the same form, with "level":"plain" and an
//         empty "source".

#include <cstdio>

namespace qel::api {

enum class LogColor { Always, Auto, Never };
enum class LogFormat { Text, Json };

struct LogStyle {
  LogColor color = LogColor::Always;
  LogFormat format = LogFormat::Text;
};

// Process-wide; before the service logs much (a line already written stays
// as it was).
void setLogStyle(LogStyle style);
LogStyle logStyle();

// Whether a text line written to `stream` gets its tag in colour.
bool colourFor(std::FILE* stream);

}  // namespace qel::api
