#pragma once
// A text between double quotes with its escapes: the one quoter of the
// JSON replies, the JSON the development node writes, and the file names
// in the log's error texts. Each escapes the quote and the backslash, and
// writes "\n" "\r" "\t" for those three; they differ in the rest, which
// QuoteRules states.

#include <string>
#include <string_view>

namespace qel {

struct QuoteRules {
  // Other control characters (below 0x20): \u00XX, or with `hexControls`
  // \xNN, which also takes DEL (0x7f). Lower-case hex either way.
  bool hexControls = false;
  // "<" ">" "&" as \u003c \u003e \u0026.
  bool escapeHtml = false;
  // U+2028 and U+2029 as \u2028 and \u2029.
  bool escapeLineSeparators = false;
  // What becomes of a byte that begins no valid UTF-8 sequence (overlong
  // forms, surrogates and code points above U+10FFFF included): U+FFFD as
  // its three bytes, or the escape \ufffd; or, with `bytesAsTheyAre`, the
  // text is not read as UTF-8 at all and every byte from 0x80 up stays.
  bool escapeReplacement = false;
  bool bytesAsTheyAre = false;
};

// JSON that reads back as it was written (the development node's replies).
inline constexpr QuoteRules kJsonQuoting{};
// JSON safe inside HTML and JavaScript: the wallet API's replies.
inline constexpr QuoteRules kHtmlSafeJsonQuoting{
    .escapeHtml = true, .escapeLineSeparators = true, .escapeReplacement = true};
// A file name in a log line: any bytes, control characters made visible.
inline constexpr QuoteRules kLogTextQuoting{.hexControls = true, .bytesAsTheyAre = true};

void appendQuoted(std::string& out, std::string_view text, const QuoteRules& rules);

inline std::string quoted(std::string_view text, const QuoteRules& rules) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text, rules);
  return out;
}

}  // namespace qel
