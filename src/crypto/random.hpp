#pragma once
// The system's cryptographic random source.

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::crypto {

// Fills the buffer; fails only when the system's source fails.
Status randomBytes(std::span<std::uint8_t> out);

}  // namespace qel::crypto
