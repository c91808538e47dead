#pragma once
// Outside texts (a node's error message, a path, a configuration value) in
// a log line: a line feed, carriage return or escape sequence in them would
// start a forged line or drive the terminal that shows the log. Control
// characters are written as escapes instead: "\n", "\r", "\t" and "\xHH"
// for the other C0 controls and DEL, "\xc2\xHH" for the C1 controls
// (U+0080 to U+009F, which some terminals obey too). Every other byte,
// backslashes and UTF-8 text included, stays as it is.

#include <cstdio>
#include <string>
#include <string_view>

namespace qel::api {

// True when `text` holds a byte that appendControlEscaped changes.
bool hasControlCharacters(std::string_view text);

// Appends `text` to `out`, its control characters escaped.
void appendControlEscaped(std::string& out, std::string_view text);

// The text, its control characters escaped, and a line feed, written whole
// and flushed (common/whole_line.hpp).
void writeEscapedLine(std::FILE* stream, std::string_view text);

}  // namespace qel::api
