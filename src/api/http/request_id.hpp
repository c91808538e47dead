#pragma once
// Request ids: every reply carries "X-Request-Id". A request's own id of 1
// to 128 visible ASCII characters (0x21 to 0x7e) is kept, so that a caller
// or a proxy can follow its request; any other value, or none, is replaced
// by a fresh id of 32 hex digits.

#include <string>
#include <string_view>

namespace qel::api {

inline constexpr char kRequestIdField[] = "X-Request-Id";
inline constexpr std::size_t kMaxRequestIdLength = 128;

// The id of a request whose X-Request-Id field holds `incoming` (empty when
// it has none).
std::string requestIdFor(std::string_view incoming);

}  // namespace qel::api
