/*
 * Copies a text in one pass, swapping each match; the inserted text is not searched again.
 */
#include "api/text_rewrite.hpp"

namespace qel::api {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    // Moves past the match, so "0x0x1" gives "Qel0Qel01"; an empty `from` would never advance.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string rewriteIfPrefixed(std::string_view text, std::string_view from, std::string_view to) {
  if (!text.starts_with(from)) return std::string(text);
  return replaceAll(text, from, to);
}

}  // namespace qel::api
