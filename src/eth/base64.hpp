#pragma once
// Base64 of RFC 4648 with the standard alphabet and padding, the form of
// the byte-string fields of the EVM payload.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::eth {

std::string base64Encode(ByteView bytes);

// A multiple of four characters of the standard alphabet, with one or two
// "=" only at the end. Unused low bits of the last character are ignored.
// Error: "invalid base64 at character N" (N counts from 0).
Result<Bytes> base64Decode(std::string_view text);

}  // namespace qel::eth
