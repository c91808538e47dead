#pragma once
// Signature type 0: ECDSA over secp256k1, RFC 6979 nonces, S in the lower
// half. Private key: 32 bytes big-endian, 0 < d < n. Signature: R, S,
// recovery id (65 bytes). Verify expects a 21-byte protocol 0 address whose
// bytes 1 to 20 are the EVM address of the key recovered from the signature.
//
// Errors: "invalid length, need 256 bits", "invalid private key, >=N",
// "invalid private key, zero or negative", "hash is required to be exactly
// 32 bytes (<n>)", "signature verification failed", and the recovery errors
// of crypto::secp256k1::recoverPublicKey.

#include "chain/sig_shim.hpp"

namespace qel::chain {

class Secp256k1Signer final : public SigShim {
 public:
  Result<crypto::SecretBytes> Generate() const override;
  Result<Bytes> Sign(ByteView privateKey, ByteView message) const override;
  // 65 bytes: 0x04, X, Y.
  Result<Bytes> ToPublic(ByteView privateKey) const override;
  Status Verify(ByteView signature, ByteView address, ByteView message) const override;
};

}  // namespace qel::chain
