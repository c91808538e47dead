#include "api/log/control_escape.hpp"

#include "common/whole_line.hpp"

namespace qel::api {
namespace {

// The length of the control character at `i`: 1 for a C0 control or DEL,
// 2 for a C1 control in UTF-8 (0xc2 0x80..0x9f), 0 for anything else.
std::size_t controlAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c != 0xc2 || i + 1 >= text.size()) return 0;
  const auto next = static_cast<unsigned char>(text[i + 1]);
  return next >= 0x80 && next <= 0x9f ? 2 : 0;
}

void appendHex(std::string& out, unsigned char c) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out.append("\\x");
  out.push_back(kDigits[c >> 4]);
  out.push_back(kDigits[c & 0x0f]);
}

}  // namespace

bool hasControlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (controlAt(text, i) != 0) return true;
  return false;
}

void appendControlEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // where the run of bytes that stay as they are began
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t length = controlAt(text, i);
    if (length == 0) continue;
    out.append(text.substr(plain, i - plain));
    const char c = text[i];
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else {
      for (std::size_t k = 0; k < length; ++k)
        appendHex(out, static_cast<unsigned char>(text[i + k]));
    }
    i += length - 1;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void writeEscapedLine(std::FILE* stream, std::string_view text) {
  if (!hasControlCharacters(text)) {
    writeWholeLine(stream, text);
    return;
  }
  std::string escaped;
  appendControlEscaped(escaped, text);
  writeWholeLine(stream, escaped);
}

}  // namespace qel::api
