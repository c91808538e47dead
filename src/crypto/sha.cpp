#include "crypto/sha.hpp"

#include <openssl/evp.h>

#include <memory>

namespace qel::crypto {
namespace {

// OpenSSL's one-shot SHA1() and SHA256() look the algorithm up, under a
// lock, and make a digest context on every call; both are done once here:
// the algorithms at first use, a context per thread.
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The algorithm fetched once and kept; OpenSSL's own constant (looked up on
// each use) should the fetch fail.
const EVP_MD* fetched(const char* name, const EVP_MD* fallback) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md != nullptr ? md : fallback;
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, ByteView data) {
  thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  std::array<std::uint8_t, N> out{};
  if (context && EVP_DigestInit_ex2(context.get(), md, nullptr) == 1 &&
      EVP_DigestUpdate(context.get(), data.data(), data.size()) == 1 &&
      EVP_DigestFinal_ex(context.get(), out.data(), nullptr) == 1)
    return out;
  // Only a failed allocation gets here; the one-shot form makes its own context.
  EVP_Digest(data.data(), data.size(), out.data(), nullptr, md, nullptr);
  return out;
}

}  // namespace

std::array<std::uint8_t, 20> sha1(ByteView data) {
  static const EVP_MD* const md = fetched("SHA1", EVP_sha1());
  return digest<20>(md, data);
}

Hash32 sha256(ByteView data) {
  static const EVP_MD* const md = fetched("SHA256", EVP_sha256());
  return digest<32>(md, data);
}

}  // namespace qel::crypto
