#pragma once
// Which Transfer-Encoding a request may carry. The frame reads a chunked
// body (and drops it), nothing else: with any other coding, or chunked not
// alone, the end of the body is something the client and a proxy in front
// may see differently, and the bytes after it could pass for a hidden
// request. Such a request is refused with 400 and its connection closed
// (RFC 9112, section 6.3).

#include <span>
#include <string_view>

namespace qel::api {

// The values of every Transfer-Encoding field of a request, in order. True
// when there are none (no field), or when together they list exactly one
// coding, "chunked" in any letter case; empty list elements and blanks
// around them do not count.
bool acceptedTransferCoding(std::span<const std::string_view> fieldValues);

}  // namespace qel::api
