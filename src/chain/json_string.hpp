#pragma once
// A text as a JSON string: double quotes, the escapes \" \\ \n \r \t, \u00XX
// for the other control characters, and U+FFFD for bytes that are no valid
// UTF-8, so that what is written always reads back as JSON.

#include <string>
#include <string_view>

namespace qel::chain {

void appendJsonString(std::string& out, std::string_view text);

}  // namespace qel::chain
