#pragma once
// The registry of signers by signature type. Filled during start-up
// (setUpChainLibrary registers secp256k1 under 0 and ed25519 under 1) and
// read without locks afterwards; RegisterSignature is not for use while
// other threads sign or verify.

#include <cstdint>
#include <memory>

#include "chain/sig_shim.hpp"
#include "chain/signature.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

// Stores the signer unless the type already has one (the first wins).
void RegisterSignature(std::uint8_t type, std::shared_ptr<const SigShim> signer);

// The registered signer of a type, or nullptr.
const SigShim* registeredSigner(std::uint8_t type);

// Error "cannot sign message with signature of unsupported type:<type>",
// or the signer's error unchanged.
Result<Signature> Sign(std::uint8_t type, ByteView privateKey, ByteView message);

// Errors "signature is nil" (no signature), "cannot verify message with
// signature of unsupported type:<type>", or the signer's error unchanged.
Status Verify(const Signature* signature, ByteView address, ByteView message);
inline Status Verify(const Signature& signature, ByteView address, ByteView message) {
  return Verify(&signature, address, message);
}

}  // namespace qel::chain
