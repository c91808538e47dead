/*
 * Converts between bytes and unprefixed hex for the tests, and reports a malformed literal as a
 * test failure.
 */
#pragma once
// Hex literals for test vectors.

#include <gtest/gtest.h>

#include <string_view>

#include "crypto/bytes.hpp"
#include "crypto/hex.hpp"

namespace qel::eth::testing {

// After a malformed literal the test goes on with empty bytes.
inline Bytes hexBytes(std::string_view hex) {
  auto bytes = crypto::fromHex(hex);
  EXPECT_TRUE(bytes.ok()) << hex;
  return bytes ? bytes.value() : Bytes{};
}

inline std::string hexOf(ByteView bytes) {
  return crypto::toHex(bytes);
}

}  // namespace qel::eth::testing
