/*
 * Splits the Transfer-Encoding values at commas, counts the elements that are not blank across all
 * fields, and accepts when there is exactly one and it is chunked.
 */
#include "api/http/transfer_coding.hpp"

#include <algorithm>
#include <cctype>

namespace qel::api {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isChunked(std::string_view coding) {
  constexpr std::string_view kChunked = "chunked";
  return std::equal(
      coding.begin(), coding.end(), kChunked.begin(), kChunked.end(),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool acceptedTransferCoding(std::span<const std::string_view> fieldValues) {
  if (fieldValues.empty()) return true;
  std::size_t codings = 0;
  bool chunked = false;
  for (std::string_view value : fieldValues) {
    for (;;) {
      const std::size_t comma = value.find(',');
      const std::string_view element = trimmed(value.substr(0, comma));
      if (!element.empty()) {
        ++codings;
        chunked = isChunked(element);
      }
      // This test must come before the cut: npos + 1 wraps to 0, and the loop would never end.
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  // "gzip, chunked" counts two codings and fails; a field of blanks and commas counts none and
  // fails too.
  return codings == 1 && chunked;
}

}  // namespace qel::api
