#pragma once
// secp256k1 primitives shared by the chain's signer and the Ethereum layer:
// RFC 6979 recoverable signatures with S in the lower half, public-key
// recovery, plain ECDSA verification. One context, made at first use and
// read-only afterwards.

#include <array>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::crypto::secp256k1 {

using PublicKey = std::array<std::uint8_t, 65>;             // 0x04, X, Y
using RecoverableSignature = std::array<std::uint8_t, 65>;  // R, S, recovery id
using EvmAddress = std::array<std::uint8_t, 20>;

// Whether 32 bytes are a valid secret scalar (0 < d < n).
bool isValidSecretKey(ByteView secret);

// Uncompressed public key of a 32-byte secret. Error "invalid private key".
Result<PublicKey> publicKey(ByteView secret);

// Signs a 32-byte message hash; deterministic (RFC 6979) and low S.
Result<RecoverableSignature> signRecoverable(ByteView hash32, ByteView secret32);

// Recovers the signer's key from a 32-byte hash and [R, S, recovery id].
Result<PublicKey> recoverPublicKey(ByteView hash32, ByteView signature65);

// Plain ECDSA check of [R, S] (64 bytes); false when S is above n/2.
bool verify(ByteView hash32, ByteView signature64, ByteView publicKey65);

// True when [R, S] (64 bytes) has R and S below n and S at most n/2. For
// the key that recoverPublicKey gave for the same hash and signature this
// is what verify() finds, since the ECDSA equation holds for that key by
// construction; it costs no scalar multiplication.
bool hasLowS(ByteView signature64);

// Last 20 bytes of the Keccak-256 hash of X and Y.
EvmAddress evmAddress(const PublicKey& key);

}  // namespace qel::crypto::secp256k1
