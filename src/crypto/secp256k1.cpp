/*
 * Signs, recovers and verifies ECDSA signatures on secp256k1 through libsecp256k1. The library
 * reads hashes, secrets and signatures through bare pointers, so their lengths are checked here
 * before a pointer is passed on. signRecoverable gives 65 bytes that recoverPublicKey turns back
 * into the signer's key, and evmAddress shortens that key to an address; the first 64 of those
 * bytes are what verify and hasLowS take.
 */
#include "crypto/secp256k1.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>

#include "crypto/keccak.hpp"
#include "crypto/random.hpp"
#include "crypto/wipe.hpp"

namespace qel::crypto::secp256k1 {
namespace {

// Made once; libsecp256k1 contexts are safe to share for signing and
// verification once created.
const secp256k1_context* context() {
  // A function-local static is initialised by one thread while the others wait, so concurrent
  // first calls get the same context. It is not destroyed, and so stays usable during program
  // exit.
  static const secp256k1_context* ctx = [] {
    secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    std::array<std::uint8_t, 32> seed{};
    // Randomising only blinds the signing against side channels; a context
    // that could not be randomised still signs correctly.
    if (randomBytes(seed) && secp256k1_context_randomize(c, seed.data()) != 1) {
      secureWipe(seed.data(), seed.size());
    }
    secureWipe(seed.data(), seed.size());
    return c;
  }();
  return ctx;
}

PublicKey serialize(const secp256k1_pubkey& key) {
  PublicKey out{};
  // The length goes in as the room available and comes back as the bytes written, 65 for the
  // uncompressed form.
  std::size_t len = out.size();
  secp256k1_ec_pubkey_serialize(context(), out.data(), &len, &key, SECP256K1_EC_UNCOMPRESSED);
  return out;
}

}  // namespace

bool isValidSecretKey(ByteView secret) {
  // The size test has to come first, since the library reads 32 bytes whatever the view holds.
  return secret.size() == 32 && secp256k1_ec_seckey_verify(context(), secret.data()) == 1;
}

Result<PublicKey> publicKey(ByteView secret) {
  secp256k1_pubkey key;
  if (!isValidSecretKey(secret) || secp256k1_ec_pubkey_create(context(), &key, secret.data()) != 1)
    return Error("invalid private key");
  return serialize(key);
}

Result<RecoverableSignature> signRecoverable(ByteView hash32, ByteView secret32) {
  if (hash32.size() != 32) return Error("hash must be 32 bytes");
  if (!isValidSecretKey(secret32)) return Error("invalid private key");
  secp256k1_ecdsa_recoverable_signature sig;
  // The two null arguments select the library's default nonce function with no extra entropy,
  // which is what makes the signature repeatable.
  if (secp256k1_ecdsa_sign_recoverable(context(), &sig, hash32.data(), secret32.data(), nullptr,
                                       nullptr) != 1)
    return Error("signing failed");
  RecoverableSignature out{};
  int recid = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), out.data(), &recid, &sig);
  // The compact form fills bytes 0 to 63 only. The id goes in as it is, 0 to 3, without Ethereum's
  // offset of 27.
  out[64] = static_cast<std::uint8_t>(recid);
  return out;
}

Result<PublicKey> recoverPublicKey(ByteView hash32, ByteView signature65) {
  if (hash32.size() != 32) return Error("hash must be 32 bytes");
  if (signature65.size() != 65) return Error("invalid signature length");
  int recid = signature65[64];
  // The library treats an id above 3 as misuse by the caller and by default aborts the process, so
  // a byte such as 27 must become an error here.
  if (recid > 3) return Error("invalid signature recovery id");
  secp256k1_ecdsa_recoverable_signature sig;
  if (secp256k1_ecdsa_recoverable_signature_parse_compact(context(), &sig, signature65.data(),
                                                          recid) != 1)
    return Error("signature R or S is not below the curve order");
  secp256k1_pubkey key;
  // R and S below the order are not enough: recovery fails, for example, when R is not the x
  // coordinate of a curve point.
  if (secp256k1_ecdsa_recover(context(), &key, &sig, hash32.data()) != 1)
    return Error("no public key recovers from this signature");
  return serialize(key);
}

bool verify(ByteView hash32, ByteView signature64, ByteView publicKey65) {
  if (hash32.size() != 32 || signature64.size() != 64) return false;
  secp256k1_pubkey key;
  // The length selects the key format, so a 33-byte compressed key is taken as well as 65 bytes.
  if (secp256k1_ec_pubkey_parse(context(), &key, publicKey65.data(), publicKey65.size()) != 1)
    return false;
  secp256k1_ecdsa_signature sig;
  if (secp256k1_ecdsa_signature_parse_compact(context(), &sig, signature64.data()) != 1)
    return false;
  // secp256k1_ecdsa_verify refuses a signature whose S is in the upper half.
  return secp256k1_ecdsa_verify(context(), &sig, hash32.data(), &key) == 1;
}

bool hasLowS(ByteView signature64) {
  if (signature64.size() != 64) return false;
  secp256k1_ecdsa_signature sig;
  if (secp256k1_ecdsa_signature_parse_compact(context(), &sig, signature64.data()) != 1)
    return false;
  // Normalising reports whether it had to move S into the lower half.
  return secp256k1_ecdsa_signature_normalize(context(), nullptr, &sig) == 0;
}

EvmAddress evmAddress(const PublicKey& key) {
  // Dropping the 0x04 byte leaves the 64 bytes of X and Y; the address is then bytes 12 to 31 of
  // the hash.
  Hash32 h = keccak256(ByteView(key).subspan(1));
  EvmAddress out;
  std::copy(h.end() - 20, h.end(), out.begin());
  return out;
}

}  // namespace qel::crypto::secp256k1
