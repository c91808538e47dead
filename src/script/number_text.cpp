/*
 * Parses a number token in one left-to-right pass over the digits after its prefix, and every
 * failure quotes the whole text, prefix included.
 */
#include "script/number_text.hpp"

#include <limits>
#include <string>

#include "common/hex_digit.hpp"

namespace qel::script {
namespace {

Error conversionError(std::string_view text, std::string_view cause) {
  std::string message = "parsing \"";
  message.append(text);
  message.append("\": ");
  message.append(cause);
  return Error(std::move(message));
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
  // Reached by an empty text and by a bare "0x"; a lone "0" keeps its digit and stays decimal.
  if (digits.empty()) return conversionError(text, "invalid syntax");

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    // Bases go up to 16; a byte that is no hex digit (-1) is no digit of any.
    const auto d = static_cast<unsigned>(hexDigitValue(c));
    if (d >= base) return conversionError(text, "invalid syntax");
    // Tested before the multiplication, which would wrap silently. In decimal, with value at
    // 1844674407370955161, a next digit 5 gives exactly the maximum, while 6 lowers the limit to
    // 1844674407370955160 and fails.
    if (value > (kMax - d) / base) return conversionError(text, "value out of range");
    value = value * base + d;
  }
  return value;
}

}  // namespace qel::script
