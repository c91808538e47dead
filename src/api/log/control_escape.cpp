#include "api/log/control_escape.hpp"

namespace qel::api {
namespace {

bool isC0OrDelete(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The second byte of a C1 control's UTF-8 form (0xc2 0x80..0x9f).
bool isC1Tail(unsigned char c) {
  return c >= 0x80 && c <= 0x9f;
}

void appendHex(std::string& out, unsigned char c) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out.append("\\x");
  out.push_back(kDigits[c >> 4]);
  out.push_back(kDigits[c & 0x0f]);
}

}  // namespace

bool hasControlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isC0OrDelete(c)) return true;
    if (c == 0xc2 && i + 1 < text.size() && isC1Tail(static_cast<unsigned char>(text[i + 1])))
      return true;
  }
  return false;
}

void appendControlEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (isC0OrDelete(c)) {
      appendHex(out, c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               isC1Tail(static_cast<unsigned char>(text[i + 1]))) {
      appendHex(out, c);
      appendHex(out, static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace qel::api
