/*
 * Turns raw query text into decoded strings and clamped integers. queryInt64 takes its text from
 * queryText, which splits off one pair at a time and decodes it through percentDecode. Nothing
 * here reports an error to the handler: a missing or undecodable parameter ends as empty text, and
 * empty text as 0.
 */
#include "api/http/params.hpp"

#include <limits>

#include "crypto/hex.hpp"
#include "crypto/wipe.hpp"

namespace qel::api {

std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: "%41" has size 3, so 0 + 2 < 3 holds and 4 << 4 | 1
      // gives 'A', while "%4" fails.
      const int high = i + 2 < text.size() ? crypto::hexDigitValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? crypto::hexDigitValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        crypto::secureWipe(out);  // the text may be a key
        return std::nullopt;
      }
      out.push_back(static_cast<char>(high << 4 | low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string queryText(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The rest is cut off before the pair is examined, so each continue below still moves on.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of a name or value.
    const auto key = urlDecode(pair.substr(0, eq));
    if (!key || *key != name) continue;
    auto value = urlDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // A value that fails to decode does not end the search: "a=%zz&a=5" gives "5" for a.
    if (value) return std::move(*value);
  }
  return {};
}

std::int64_t parseInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Magnitudes are gathered in 64 unsigned bits; past the range the value
  // only needs to be known to be too large.
  constexpr std::uint64_t kMaxMagnitude =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    // Later characters are still checked after an overflow, so a long number with a stray letter
    // reads as 0, not as a limit.
    if (overflow) continue;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests magnitude * 10 + digit against 2^63 without overflowing. After 922337203685477580 a
    // digit 8 still fits and gives exactly 2^63, while a 9 sets overflow.
    if (magnitude > (kMaxMagnitude - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (negative) {
    if (overflow) return std::numeric_limits<std::int64_t>::min();
    // 2^63 has no positive int64 counterpart to negate, so it is answered directly.
    return magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
  }
  if (overflow || magnitude >= kMaxMagnitude) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(magnitude);
}

std::int64_t queryInt64(std::string_view query, std::string_view name) {
  return parseInt64(queryText(query, name));
}

}  // namespace qel::api
