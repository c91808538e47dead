#pragma once
// SHA-1 and SHA-256 (OpenSSL).

#include <array>

#include "crypto/bytes.hpp"

namespace qel::crypto {

std::array<std::uint8_t, 20> sha1(ByteView data);
Hash32 sha256(ByteView data);

}  // namespace qel::crypto
