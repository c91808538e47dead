#pragma once
// The rewrites that the transfer handlers apply to their address texts.

#include <string>
#include <string_view>

namespace qel::api {

// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// replaceAll when the text begins with `from`; otherwise the text unchanged.
// The native transfer turns "0x" into "Qel0", the token transfer back.
std::string rewriteIfPrefixed(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qel::api
