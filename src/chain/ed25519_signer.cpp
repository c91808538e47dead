/*
 * Puts libsodium's detached Ed25519 calls behind the signer interface. Lengths are checked before
 * the calls because libsodium reads fixed sizes through bare pointers. Generating, signing and
 * verifying each initialise the library first; ToPublic just copies bytes and needs no library.
 */
#include "chain/ed25519_signer.hpp"

#include <sodium.h>

namespace qel::chain {
namespace {

Error invalidKey() {
  return Error("ed25519 signature invalid private key");
}

// sodium_init returns 1 when it has already run, so only a negative result counts as failure.
Status initSodium() {
  // Idempotent and safe from several threads; start-up calls it first.
  if (sodium_init() < 0) return Error("ed25519 library failed to initialise");
  return okStatus();
}

}  // namespace

Result<crypto::SecretBytes> ED25519Signer::Generate() const {
  QEL_TRY(initSodium());
  Bytes key(crypto_sign_SECRETKEYBYTES);
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  // The call demands a separate public key buffer; the same 32 bytes also form the second half of
  // key.
  crypto_sign_keypair(publicKey, key.data());
  return crypto::SecretBytes(std::move(key));
}

Result<Bytes> ED25519Signer::Sign(ByteView privateKey, ByteView message) const {
  if (privateKey.size() != crypto_sign_SECRETKEYBYTES) return invalidKey();
  QEL_TRY(initSodium());
  Bytes signature(crypto_sign_BYTES);
  // The null pointer declines the length output, as the signature is always crypto_sign_BYTES
  // long.
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       privateKey.data());
  return signature;
}

Result<Bytes> ED25519Signer::ToPublic(ByteView privateKey) const {
  if (privateKey.size() != crypto_sign_SECRETKEYBYTES) return invalidKey();
  return Bytes(privateKey.begin() + crypto_sign_SEEDBYTES, privateKey.end());
}

// A wrong length gives the same error as a mismatch, so callers see one kind of rejection.
Status ED25519Signer::Verify(ByteView signature, ByteView address, ByteView message) const {
  const auto failed = [] { return Error("ed25519 signature failed to verify"); };
  if (address.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
    return failed();
  QEL_TRY(initSodium());
  if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                  address.data()) != 0)
    return failed();
  return okStatus();
}

}  // namespace qel::chain
