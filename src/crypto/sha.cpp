#include "crypto/sha.hpp"

#include <openssl/sha.h>

namespace qel::crypto {

std::array<std::uint8_t, 20> sha1(ByteView data) {
  std::array<std::uint8_t, 20> out;
  SHA1(data.data(), data.size(), out.data());
  return out;
}

Hash32 sha256(ByteView data) {
  Hash32 out;
  SHA256(data.data(), data.size(), out.data());
  return out;
}

}  // namespace qel::crypto
