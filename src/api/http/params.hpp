#pragma once
// Query parameters as handlers read them.
//
// The query string is split at "&" into name=value pairs (a pair without
// "=" has the empty value); names and values are URL-decoded the way
// browsers encode forms: "+" is a blank, "%XX" the byte of two hex digits.
// A pair whose name or value holds an invalid escape ("%" not followed by
// two hex digits) is skipped as a whole, as if it had not been sent: no
// guessed text reaches a handler. The first pair of a name gives its value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/url_query.hpp"

namespace qel::api {

// The decoded form of one query name or value: percentDecode with "+" as a blank.
inline std::optional<std::string> urlDecode(std::string_view text) {
  return percentDecode(text, true);
}

// The first value given under `name`; the empty text when absent.
std::string queryText(std::string_view query, std::string_view name);

// A signed 64-bit decimal: an optional "+" or "-", then one or more digits
// and nothing else. Any other text reads as 0; a number beyond the range
// reads as INT64_MAX or INT64_MIN.
std::int64_t parseInt64(std::string_view text);

// parseInt64 of queryText.
std::int64_t queryInt64(std::string_view query, std::string_view name);

}  // namespace qel::api
