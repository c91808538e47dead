#pragma once
// A text as a JSON string that always reads back as JSON: double quotes,
// the escapes \" \\ \n \r \t, \u00XX for the other control characters, and
// U+FFFD for bytes that are no valid UTF-8 (common/quoted_string.hpp's
// QuoteStyle::json).

#include <string>
#include <string_view>

#include "common/quoted_string.hpp"

namespace qel::chain {

inline void appendJsonString(std::string& out, std::string_view text) {
  appendQuoted(out, text, QuoteStyle::json);
}

}  // namespace qel::chain
