#pragma once
// Signature type 1: Ed25519 (RFC 8032). Private key: 64 bytes, the seed and
// then the public key, used as passed in. Signature: 64 bytes. Verify
// expects a 32-byte protocol 1 address, the public key itself.
//
// Errors: "ed25519 signature invalid private key" (a key that is not 64
// bytes), "ed25519 signature failed to verify" (every failed check).

#include "chain/sig_shim.hpp"

namespace qel::chain {

class ED25519Signer final : public SigShim {
 public:
  Result<crypto::SecretBytes> Generate() const override;
  Result<Bytes> Sign(ByteView privateKey, ByteView message) const override;
  // The last 32 bytes of the key.
  Result<Bytes> ToPublic(ByteView privateKey) const override;
  Status Verify(ByteView signature, ByteView address, ByteView message) const override;
};

}  // namespace qel::chain
