/*
 * Turns number text into a value digit by digit in the base its prefix selects, and reports a
 * failure with the whole text, prefix included.
 */
#include "script/number_text.hpp"

#include <limits>
#include <string>

namespace qel::script {
namespace {

Error conversionError(std::string_view text, std::string_view cause) {
  std::string message = "parsing \"";
  message.append(text);
  message.append("\": ");
  message.append(cause);
  return Error(std::move(message));
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every base used here, so the single d >= base test in parseUint64 refuses such a
  // character too.
  return 99;
}

}  // namespace

Result<std::uint64_t> parseUint64(std::string_view text) {
  std::string_view digits = text;
  unsigned base = 10;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() >= 2 && digits[0] == '0') {
    base = 8;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return conversionError(text, "invalid syntax");

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return conversionError(text, "invalid syntax");
    // True exactly when value * base + d would pass kMax, found without computing it: in base 10,
    // 1844674407370955161 can still take a 5 but not a 6.
    if (value > (kMax - d) / base) return conversionError(text, "value out of range");
    value = value * base + d;
  }
  return value;
}

}  // namespace qel::script
