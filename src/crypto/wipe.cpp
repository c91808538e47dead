/*
 * Clears memory through OPENSSL_cleanse, skipping null pointers and empty ranges.
 */
#include "crypto/wipe.hpp"

#include <openssl/crypto.h>

namespace qel::crypto {

void secureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace qel::crypto
