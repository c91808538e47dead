#pragma once
// One line to a stdio stream, written whole and flushed as it is written:
// operators read standard output and standard error through pipes and
// journald, where a buffered or split line may show late, torn or never.

#include <cstdio>
#include <string>
#include <string_view>

namespace qel {

// Text that already ends with its line feed, in one fwrite (so that other
// writers of the stream cannot split it), then a flush. False when either
// failed; errno tells why.
inline bool writeWhole(std::FILE* stream, std::string_view line) {
  const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
  return std::fflush(stream) == 0 && written;
}

// The text and a line feed, as writeWhole writes them.
inline bool writeWholeLine(std::FILE* stream, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  return writeWhole(stream, line);
}

}  // namespace qel
