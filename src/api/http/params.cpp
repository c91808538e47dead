/*
 * Nothing parsed is kept: each lookup walks the query again and stops at the first pair that
 * decodes and matches. An absent name, an empty value and malformed digits all reach the caller of
 * queryInt64 as 0, just like a 0 that was sent.
 */
#include "api/http/params.hpp"

#include <limits>

namespace qel::api {

std::string queryText(std::string_view query, std::string_view name) {
  std::string found;
  forEachQueryItem(query, [&](const QueryItem& item) {
    const auto key = urlDecode(item.name);
    if (!key || *key != name) return true;
    auto value = urlDecode(item.value);
    // The search goes on past a bad value: n=%zz&n=5 gives "5".
    if (!value) return true;
    found = std::move(*value);
    return false;
  });
  return found;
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
    // Later digits are still checked, so a letter after an overflow makes the result 0, not a
    // limit.
    if (overflow) continue;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for passing 2^63 before multiplying: after 922337203685477580 a digit 8 still fits, a
    // 9 overflows.
    if (magnitude > (kMaxMagnitude - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (negative) {
    if (overflow) return std::numeric_limits<std::int64_t>::min();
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
