/*
 * Builds a DevKey from raw bytes, random or derived seeds, or key text. Every path ends in
 * secp256k1Key or ed25519Key, which check the key, and then in makeKey, which derives address and
 * account. Secrets are held in wiping buffers or wiped by hand once the key is built.
 */
#include "devnode/dev_key.hpp"

#include <sodium.h>

#include "chain/base58.hpp"
#include "crypto/hex.hpp"
#include "crypto/random.hpp"
#include "crypto/secp256k1.hpp"
#include "crypto/sha.hpp"

namespace qel::devnode {
namespace {

namespace secp = crypto::secp256k1;

// The scheme's number doubles as the address protocol, so the KeyScheme values must not be
// renumbered. The payload is the EVM address for secp256k1 and the public key for ed25519.
Result<DevKey> makeKey(KeyScheme scheme, crypto::SecretBytes privateKey, ByteView addressPayload) {
  auto address = chain::newAddress(static_cast<std::uint8_t>(scheme), addressPayload);
  if (!address) return address.error();
  auto account = address->NewCommonAddr();
  if (!account) return account.error();
  return DevKey{scheme, std::move(privateKey), std::move(*address), *account};
}

Result<DevKey> secp256k1Key(ByteView secret) {
  if (secret.size() != 32 || !secp::isValidSecretKey(secret))
    return Error("invalid secp256k1 private key");
  auto publicKey = secp::publicKey(secret);
  if (!publicKey) return Error("invalid secp256k1 private key");
  const auto evm = secp::evmAddress(*publicKey);
  return makeKey(KeyScheme::secp256k1, crypto::SecretBytes(Bytes(secret.begin(), secret.end())),
                 evm);
}

// The 64-byte key (seed, public key) of a 32-byte seed.
Result<crypto::SecretBytes> ed25519FromSeed(ByteView seed) {
  // sodium_init may be called repeatedly: it returns 1 when the library is already set up, and
  // only a negative result is a failure.
  if (sodium_init() < 0) return Error("ed25519 library failed to initialise");
  Bytes key(crypto_sign_SECRETKEYBYTES);
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_seed_keypair(publicKey, key.data(), seed.data());
  return crypto::SecretBytes(std::move(key));
}

Result<DevKey> ed25519Key(ByteView key) {
  if (key.size() != crypto_sign_SECRETKEYBYTES)
    return Error("invalid ed25519 private key: want 64 bytes");
  // Rebuilds the whole key from its first 32 bytes and compares all 64, so a public half from
  // another key cannot yield an address that the seed does not sign for.
  auto expected = ed25519FromSeed(key.first(crypto_sign_SEEDBYTES));
  if (!expected) return expected.error();
  if (sodium_memcmp(expected->data(), key.data(), key.size()) != 0)
    return Error("invalid ed25519 private key: the public half does not belong to the seed");
  return makeKey(KeyScheme::ed25519, std::move(*expected), key.subspan(crypto_sign_SEEDBYTES));
}

// The hashed text for seed "test", index 3, first attempt is "qel-devnode ed25519 test 3 0".
// Changing any part of this layout changes the derived keys and their addresses.
Hash32 seedHash(KeyScheme scheme, std::string_view seed, std::uint32_t index,
                std::uint32_t attempt) {
  std::string text = "qel-devnode ";
  text += schemeName(scheme);
  text += ' ';
  text += seed;
  text += ' ' + std::to_string(index) + ' ' + std::to_string(attempt);
  return crypto::sha256(asBytes(text));
}

}  // namespace

std::string_view schemeName(KeyScheme scheme) {
  return scheme == KeyScheme::secp256k1 ? "secp256k1" : "ed25519";
}

Result<DevKey> keyFromPrivate(KeyScheme scheme, ByteView privateKey) {
  return scheme == KeyScheme::secp256k1 ? secp256k1Key(privateKey) : ed25519Key(privateKey);
}

Result<DevKey> generateKey(KeyScheme scheme) {
  Hash32 seed{};
  // Any 32 bytes can seed an ed25519 key, while a secp256k1 secret must be a valid scalar, so an
  // unfit draw is repeated.
  for (;;) {
    QEL_TRY(crypto::randomBytes(seed));
    if (scheme == KeyScheme::ed25519 || secp::isValidSecretKey(seed)) break;
  }
  // A placeholder that each branch below replaces. The branches assign instead of returning so
  // that the seed is wiped whether or not the key could be made.
  Result<DevKey> key = Error("");
  if (scheme == KeyScheme::secp256k1) {
    key = secp256k1Key(seed);
  } else if (auto full = ed25519FromSeed(seed)) {
    key = ed25519Key(full->view());
  } else {
    key = full.error();
  }
  crypto::secureWipe(seed.data(), seed.size());
  return key;
}

Result<DevKey> deriveDevKey(KeyScheme scheme, std::string_view seed, std::uint32_t index) {
  // The attempt number is part of the hash, so a retry gives a new candidate yet the same one on
  // every run. An ed25519 key is settled at attempt 0.
  for (std::uint32_t attempt = 0;; ++attempt) {
    Hash32 secret = seedHash(scheme, seed, index, attempt);
    if (scheme == KeyScheme::ed25519) {
      auto full = ed25519FromSeed(secret);
      crypto::secureWipe(secret.data(), secret.size());
      if (!full) return full.error();
      return ed25519Key(full->view());
    }
    // Almost every hash is a valid scalar; the next attempt covers the rest.
    if (secp::isValidSecretKey(secret)) {
      auto key = secp256k1Key(secret);
      crypto::secureWipe(secret.data(), secret.size());
      return key;
    }
  }
}

crypto::SecretText privateKeyText(const DevKey& key) {
  if (key.scheme == KeyScheme::secp256k1)
    return crypto::SecretText(crypto::toHex(key.privateKey.view()));
  return crypto::SecretText(chain::base58Encode(key.privateKey.view()));
}

Result<DevKey> keyFromText(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  if (digits.size() == 64) {
    // Text of 64 characters that is not hex falls through to the base58 reading, which uses the
    // full text, prefix included.
    if (auto secret = crypto::secretFromHex(digits)) return secp256k1Key(secret->view());
  }
  // 64 bytes need at least 64 base58 characters and at most 88; a longer
  // text is no key, and is not decoded at all.
  if (text.size() >= 64 && text.size() <= 88) {
    // Decoded straight into a wiping buffer, so the bytes are cleared even when their count is
    // wrong.
    crypto::SecretBytes bytes(chain::Decode(text));
    if (bytes.size() == 64) return ed25519Key(bytes.view());
  }
  return Error("key text is neither 64 hex digits nor base58 of 64 bytes");
}

}  // namespace qel::devnode
