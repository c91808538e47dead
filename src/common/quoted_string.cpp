#include "common/quoted_string.hpp"

#include <array>
#include <string_view>

#include "common/utf8.hpp"

namespace qel {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes copied without a look at them under the rules that decide it.
using PlainBytes = std::array<bool, 256>;
constexpr PlainBytes plainBytes(bool escapeHtml, bool hexControls, bool bytesAsTheyAre) {
  PlainBytes plain{};
  for (int c = 0x20; c < 0x100; ++c) {
    bool copied = c != '"' && c != '\\';
    if (escapeHtml && (c == '<' || c == '>' || c == '&')) copied = false;
    if (hexControls && c == 0x7f) copied = false;
    if (c >= 0x80 && !bytesAsTheyAre) copied = false;
    plain[static_cast<std::size_t>(c)] = copied;
  }
  return plain;
}

// The escapes of two characters, the same in every style: the letter after
// the backslash, or 0.
constexpr std::array<char, 0x80> kShortEscapes = [] {
  std::array<char, 0x80> letters{};
  letters['"'] = '"';
  letters['\\'] = '\\';
  letters['\n'] = 'n';
  letters['\r'] = 'r';
  letters['\t'] = 't';
  return letters;
}();

// What sets the styles apart.
struct Rules {
  bool hexControls = false;
  bool escapeHtml = false;
  bool escapeLineSeparators = false;
  bool escapeReplacement = false;
  bool bytesAsTheyAre = false;
};

constexpr Rules rulesOf(QuoteStyle style) {
  switch (style) {
    case QuoteStyle::json:
      return {};
    case QuoteStyle::htmlSafeJson:
      return {.escapeHtml = true, .escapeLineSeparators = true, .escapeReplacement = true};
    case QuoteStyle::logText:
      return {.hexControls = true, .bytesAsTheyAre = true};
  }
  return {};
}

}  // namespace

// The rules are known at compile time: none is tested per byte.
template <QuoteStyle kStyle>
void appendQuotedAs(std::string& out, std::string_view text) {
  static constexpr Rules kRules = rulesOf(kStyle);
  static constexpr PlainBytes kPlain =
      plainBytes(kRules.escapeHtml, kRules.hexControls, kRules.bytesAsTheyAre);
  out.push_back('"');
  std::size_t plainFrom = 0;  // start of the run of bytes not yet copied
  std::size_t i = 0;
  // Inlined where it is called, so that each replacement's length is known
  // and copied without a call (the escapes are most of the work of a text
  // that needs many).
  const auto escape = [&](std::string_view replacement, std::size_t consumed)
      __attribute__((always_inline)) {
    out.append(text.substr(plainFrom, i - plainFrom));
    out.append(replacement);
    i += consumed;
    plainFrom = i;
  };
  const auto plainAt = [&](std::size_t at) { return kPlain[static_cast<unsigned char>(text[at])]; };
  while (i < text.size()) {
    // The run of plain bytes first, in a loop of its own: most texts are
    // nothing else.
    while (i < text.size() && plainAt(i)) ++i;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (const char letter = kShortEscapes[c]; letter != 0) {
        const char pair[] = {'\\', letter};
        escape(std::string_view(pair, sizeof pair), 1);
      } else if (kRules.hexControls && (c < 0x20 || c == 0x7f)) {
        const char hex[] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
        escape(std::string_view(hex, sizeof hex), 1);
      } else {
        const char unicode[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
        escape(std::string_view(unicode, sizeof unicode), 1);
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) {
      escape(kRules.escapeReplacement ? "\\ufffd" : "\xef\xbf\xbd", 1);
    } else if (kRules.escapeLineSeparators && length == 3 && c == 0xe2 &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
      escape(text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029", 3);
    } else {
      i += length;
    }
  }
  out.append(text.substr(plainFrom));
  out.push_back('"');
}

template void appendQuotedAs<QuoteStyle::json>(std::string&, std::string_view);
template void appendQuotedAs<QuoteStyle::htmlSafeJson>(std::string&, std::string_view);
template void appendQuotedAs<QuoteStyle::logText>(std::string&, std::string_view);

}  // namespace qel
