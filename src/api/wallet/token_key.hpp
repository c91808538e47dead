#pragma once
// resetPriv: the token transfer's private key from its hex text.
//
// The text is read strictly as hex digits (api/wallet/transfer_input.hpp); the bytes are the
// scalar d, big-endian, of any length. A key of more than 32 bytes is taken
// modulo the secp256k1 group order n. The public key is d.G; a scalar of 0,
// or a 32-byte scalar of n or more, has none, and signing refuses it.

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secp256k1.hpp"
#include "crypto/wipe.hpp"

namespace qel::api::wallet {

struct TokenKey {
  crypto::SecretBytes secret;  // 32 bytes, big-endian
  std::optional<crypto::secp256k1::PublicKey> publicKey;
  // The EVM address of the public key, when there is one.
  std::optional<crypto::secp256k1::EvmAddress> address() const;
};

// Errors: those of crypto::secretFromHex ("odd length hex string", "invalid byte in
// hex string"), which never quote the key.
Result<TokenKey> resetPriv(std::string_view text);

}  // namespace qel::api::wallet
