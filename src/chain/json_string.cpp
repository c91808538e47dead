/*
 * Walks the text one UTF-8 sequence at a time and copies, escapes or replaces it.
 */
#include "chain/json_string.hpp"

#include "chain/utf8.hpp"

namespace qel::chain {

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  while (!text.empty()) {
    const char c = text[0];
    // A length of 0 marks an invalid start. Just one byte is dropped, so a valid character right
    // after it is still found.
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          const auto code = static_cast<unsigned char>(c);
          out += "\\u00";
          out.push_back(kHexDigits[code >> 4]);
          out.push_back(kHexDigits[code & 0xf]);
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
}

}  // namespace qel::chain
