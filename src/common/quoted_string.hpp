#pragma once
// A text between double quotes with its escapes: the one quoter of the
// JSON replies, the JSON the development node writes, and the file names
// in the log's error texts. Each escapes the quote and the backslash, and
// writes "\n" "\r" "\t" for those three; they differ in the rest, which
// QuoteStyle states.

#include <string>
#include <string_view>

namespace qel {

enum class QuoteStyle {
  // JSON that always reads back as it was written: \u00XX for the other
  // control characters (below 0x20), and U+FFFD, as its three bytes, for a
  // byte that begins no valid UTF-8 sequence (overlong forms, surrogates
  // and code points above U+10FFFF included). The development node's and
  // the key tool's JSON.
  json,
  // JSON that is also safe inside HTML and JavaScript: as `json`, and "<"
  // ">" "&" as \u003c \u003e \u0026, U+2028 and U+2029 as \u2028 and
  // \u2029, and the escape \ufffd for a byte that begins no valid UTF-8
  // sequence. The wallet API's replies.
  htmlSafeJson,
  // Any bytes, control characters made visible: \xNN (lower-case hex) for
  // the other control characters and DEL (0x7f); the text is not read as
  // UTF-8, every byte from 0x80 up stays. File names in the log's texts.
  logText,
};

// The quoter of one style (defined for the three styles).
template <QuoteStyle kStyle>
void appendQuotedAs(std::string& out, std::string_view text);

inline void appendQuoted(std::string& out, std::string_view text, QuoteStyle style) {
  switch (style) {
    case QuoteStyle::json:
      return appendQuotedAs<QuoteStyle::json>(out, text);
    case QuoteStyle::htmlSafeJson:
      return appendQuotedAs<QuoteStyle::htmlSafeJson>(out, text);
    case QuoteStyle::logText:
      return appendQuotedAs<QuoteStyle::logText>(out, text);
  }
}

inline std::string quoted(std::string_view text, QuoteStyle style) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text, style);
  return out;
}

}  // namespace qel
