#pragma once
// Private keys of the chain's two signature schemes, the address that each
// key owns, and the key text the wallet API's "pri" parameter takes:
//   secp256k1: 32 bytes, text 64 lower-case hex digits;
//              address protocol 0: 0x00 and the key's EVM address
//   ed25519:   64 bytes (seed, then public key), text base58 with one "1"
//              per leading zero byte (71 characters or more);
//              address protocol 1: the public key
// The account of a key is its address's NewCommonAddr, which for ed25519
// depends on CurrentNetWork: select the network before making keys.

#include <cstdint>
#include <string>
#include <string_view>

#include "chain/address.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "crypto/wipe.hpp"

namespace qel::devnode {

enum class KeyScheme : std::uint8_t { secp256k1 = 0, ed25519 = 1 };

// "secp256k1" or "ed25519".
std::string_view schemeName(KeyScheme scheme);

struct DevKey {
  KeyScheme scheme = KeyScheme::secp256k1;
  crypto::SecretBytes privateKey;
  chain::Address address;
  chain::CommonAddress account{};
};

// Checks a key and derives what it owns. Errors: "invalid secp256k1 private
// key" (not 32 bytes, zero, or not below the group order), "invalid ed25519
// private key: want 64 bytes" and "invalid ed25519 private key: the public
// half does not belong to the seed".
Result<DevKey> keyFromPrivate(KeyScheme scheme, ByteView privateKey);

// A fresh key from the system's random source.
Result<DevKey> generateKey(KeyScheme scheme);

// The index-th development key of a seed text: the same seed gives the same
// keys on every machine and every start.
Result<DevKey> deriveDevKey(KeyScheme scheme, std::string_view seed, std::uint32_t index);

// The key as the wallet API's "pri" parameter takes it.
crypto::SecretText privateKeyText(const DevKey& key);

// Reads a key text in the forms the wallet API takes: 64 hex digits, with or
// without "0x", are a secp256k1 key; base58 of 64 bytes an ed25519 key.
// Errors: "key text is neither 64 hex digits nor base58 of 64 bytes", then
// those of keyFromPrivate.
Result<DevKey> keyFromText(std::string_view text);

}  // namespace qel::devnode
