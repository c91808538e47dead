/*
 * Fills a buffer through OpenSSL's RAND_bytes, whose length is an int, so larger sizes are refused
 * before the cast.
 */
#include "crypto/random.hpp"

#include <openssl/rand.h>

#include <climits>

namespace qel::crypto {

Status randomBytes(std::span<std::uint8_t> out) {
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return Error("random request too large");
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
    return Error("system random source failed");
  return {};
}

}  // namespace qel::crypto
