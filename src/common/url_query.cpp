/*
 * Strict decoding is a checking pass over the escapes followed by the lenient decoder, which then
 * meets no malformed one.
 */
#include "common/url_query.hpp"

#include "common/hex_digit.hpp"

namespace qel {

namespace {

// "%" and two hex digits at `i`.
bool escapeAt(std::string_view text, std::size_t i) {
  // For a text ending in "%4", i + 2 equals the size, so nothing past the end is read.
  return i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank) {
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 3)) {
    if (!escapeAt(text, i)) return std::nullopt;
  }
  return percentDecodeLenient(text, plusIsBlank);
}

std::string percentDecodeLenient(std::string_view text, bool plusIsBlank) {
  std::string out;
  // Decoding never lengthens the text, so this one allocation suffices.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else if (c == '%' && escapeAt(text, i)) {
      out.push_back(
          static_cast<char>(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2])));
      // The loop's own step passes the third character; "%2541" gives "%41", as decoded bytes are
      // not read again.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qel
