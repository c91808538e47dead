/*
 * Signs with 32-byte secp256k1 keys and checks the resulting recoverable ECDSA signatures. Signing
 * and public key derivation pass the key through one shared range check, while key generation
 * draws again until the candidate is valid. Verification takes no public key: it recovers one from
 * the signature and the message, turns it into an EVM address and compares that with the address
 * given.
 */
#include "chain/secp256k1_signer.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "crypto/random.hpp"
#include "crypto/secp256k1.hpp"

namespace qel::chain {
namespace {

namespace secp = crypto::secp256k1;

// The group order n, big-endian.
constexpr std::array<std::uint8_t, 32> kOrder = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe,
    0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

Status checkKey(ByteView key) {
  if (key.size() != 32) return Error("invalid length, need 256 bits");
  // Both sides are 32 bytes big-endian once the length check has passed, so byte order equals
  // number order. A key equal to n is refused too, since equal ranges do not compare as less.
  if (!std::lexicographical_compare(key.begin(), key.end(), kOrder.begin(), kOrder.end()))
    return Error("invalid private key, >=N");
  if (std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; }))
    return Error("invalid private key, zero or negative");
  return okStatus();
}

Error verificationFailed() {
  return Error("signature verification failed");
}

}  // namespace

Result<crypto::SecretBytes> Secp256k1Signer::Generate() const {
  Bytes key(32);
  // A draw that is zero or not below n is thrown away whole; reducing it modulo n instead would
  // make some keys likelier than others.
  do {
    if (auto status = crypto::randomBytes(key); !status) {
      crypto::secureWipe(key);
      return status.error();
    }
  } while (!secp::isValidSecretKey(key));
  return crypto::SecretBytes(std::move(key));
}

Result<Bytes> Secp256k1Signer::Sign(ByteView privateKey, ByteView message) const {
  QEL_TRY(checkKey(privateKey));
  if (message.size() != 32)
    return Error(fmt::format("hash is required to be exactly 32 bytes ({})", message.size()));
  auto signature = secp::signRecoverable(message, privateKey);
  if (!signature) return signature.error();
  return Bytes(signature->begin(), signature->end());
}

Result<Bytes> Secp256k1Signer::ToPublic(ByteView privateKey) const {
  QEL_TRY(checkKey(privateKey));
  auto key = secp::publicKey(privateKey);
  if (!key) return key.error();
  return Bytes(key->begin(), key->end());
}

Status Secp256k1Signer::Verify(ByteView signature, ByteView address, ByteView message) const {
  if (address.size() != 21) return verificationFailed();
  if (signature.size() < 65) return verificationFailed();
  auto key = secp::recoverPublicKey(message, signature);
  if (!key) return key.error();
  const secp::EvmAddress owner = secp::evmAddress(*key);
  // Matches the 20 owner bytes with address bytes 1 to 20; the size check at the top keeps that
  // range in bounds.
  if (!std::equal(owner.begin(), owner.end(), address.begin() + 1)) return verificationFailed();
  // Plain ECDSA verification against the key just recovered from this very
  // signature and message always holds, but for its bound on S: that bound
  // is checked alone, without a second scalar multiplication.
  if (!secp::hasLowS(signature.first(signature.size() - 1))) return verificationFailed();
  return okStatus();
}

}  // namespace qel::chain
