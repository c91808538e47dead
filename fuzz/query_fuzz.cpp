// The query-string reader on arbitrary input: the text up to the first
// line feed is a parameter name, the rest the query string.
//   - queryText and queryInt64 answer for every query;
//   - a pair put in front of the query, its name and value escaped byte by
//     byte, gives back exactly that value (the first pair of a name wins);
//   - parseInt64 agrees with a reference reading of signed decimals.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "api/http/params.hpp"
#include "fuzz_support.hpp"

using namespace qel;

namespace {

// [+-]digits read with from_chars into 128 bits, clamped to 64.
std::int64_t referenceInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  const auto first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (digits.size() > 20) return negative ? kMin : kMax;
  unsigned __int128 magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  if (negative)
    return magnitude >= static_cast<unsigned __int128>(kMax) + 1
               ? kMin
               : -static_cast<std::int64_t>(magnitude);
  return magnitude >= static_cast<unsigned __int128>(kMax) ? kMax
                                                           : static_cast<std::int64_t>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::asText(fuzz::inputView(data, size));
  std::string_view name;
  std::string_view query;
  fuzz::splitAt(input, '\n', name, query);

  const std::string value = api::queryText(query, name);
  QEL_FUZZ_CHECK(api::queryInt64(query, name) == api::parseInt64(value));
  QEL_FUZZ_CHECK(api::parseInt64(value) == referenceInt64(value));
  QEL_FUZZ_CHECK(api::parseInt64(input) == referenceInt64(input));

  // Each byte of a decoded text, escaped again, decodes to itself.
  if (auto decoded = api::urlDecode(query)) {
    QEL_FUZZ_CHECK(api::urlDecode(fuzz::escapeEveryByte(*decoded)) == decoded);
  }

  if (!name.empty()) {
    const std::string front =
        fuzz::escapeEveryByte(name) + "=" + fuzz::escapeEveryByte(query) + "&";
    QEL_FUZZ_CHECK(api::queryText(front + std::string(query), name) == query);
  }
  return 0;
}
