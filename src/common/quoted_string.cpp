#include "common/quoted_string.hpp"

#include <array>
#include <string_view>

#include "common/utf8.hpp"

namespace qel {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes copied without a look at them, for each combination of the rules
// that decide it (index: escapeHtml, hexControls, bytesAsTheyAre).
using PlainBytes = std::array<bool, 256>;
constexpr std::array<PlainBytes, 8> kPlainBytes = [] {
  std::array<PlainBytes, 8> tables{};
  for (std::size_t index = 0; index < tables.size(); ++index) {
    const bool html = index & 1, hexControls = index & 2, bytesAsTheyAre = index & 4;
    for (int c = 0x20; c < 0x100; ++c) {
      bool plain = c != '"' && c != '\\';
      if (html && (c == '<' || c == '>' || c == '&')) plain = false;
      if (hexControls && c == 0x7f) plain = false;
      if (c >= 0x80 && !bytesAsTheyAre) plain = false;
      tables[index][static_cast<std::size_t>(c)] = plain;
    }
  }
  return tables;
}();

// The escapes of two characters that every rule uses.
constexpr std::array<std::string_view, 0x80> kShortEscapes = [] {
  std::array<std::string_view, 0x80> escapes{};
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  escapes['\n'] = "\\n";
  escapes['\r'] = "\\r";
  escapes['\t'] = "\\t";
  return escapes;
}();

const PlainBytes& plainBytes(const QuoteRules& rules) {
  return kPlainBytes[(rules.escapeHtml ? 1u : 0u) | (rules.hexControls ? 2u : 0u) |
                     (rules.bytesAsTheyAre ? 4u : 0u)];
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text, const QuoteRules& rules) {
  const PlainBytes& plain = plainBytes(rules);
  out.push_back('"');
  std::size_t plainFrom = 0;  // start of the run of bytes not yet copied
  std::size_t i = 0;
  const auto escape = [&](std::string_view replacement, std::size_t consumed) {
    out.append(text.substr(plainFrom, i - plainFrom));
    out.append(replacement);
    i += consumed;
    plainFrom = i;
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (plain[c]) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (!kShortEscapes[c].empty()) {
        escape(kShortEscapes[c], 1);
      } else {
        const bool hexForm = rules.hexControls && (c < 0x20 || c == 0x7f);
        const char unicode[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
        const char hex[] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
        escape(
            hexForm ? std::string_view(hex, sizeof hex) : std::string_view(unicode, sizeof unicode),
            1);
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) {
      escape(rules.escapeReplacement ? "\\ufffd" : "\xef\xbf\xbd", 1);
    } else if (rules.escapeLineSeparators && length == 3 && c == 0xe2 &&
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

}  // namespace qel
