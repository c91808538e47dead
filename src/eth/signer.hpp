#pragma once
// Signing Ethereum transactions and recovering their sender.
//
// Legacy transactions are signed under EIP-155 for a chain id above 0
// (V = 35 + 2*chainId + recovery id), or unprotected for chain id 0
// (V = 27 + recovery id). Typed transactions carry their chain id and get
// the recovery id as V (the y parity).

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"
#include "eth/transaction.hpp"

namespace qel::eth {

// Keccak-256 of encodeForSigning(tx, chainId).
Hash32 signingHash(const Transaction& tx, const BigInt& chainId);

// The transaction with its signature set: RFC 6979, S in the lower half.
// `secret` is the 32-byte private key; it is only read. Errors: the
// secp256k1 errors ("invalid private key", ...), "chain id must not be
// negative", and "transaction chain id differs from the signer's" for a
// typed transaction whose own chain id is not `chainId`.
Result<Transaction> signTransaction(const Transaction& tx, const BigInt& chainId, ByteView secret);

// The [R, S, recovery id] signature that the transaction's V, R and S
// denote for its signing hash, checked the way Ethereum accepts senders:
// recovery id 0 or 1, R and S of at most 32 bytes, 0 < R, 0 < S <= n/2.
Result<crypto::secp256k1::RecoverableSignature> senderSignature(const Transaction& tx);

// The sender's address, recovered from the signing hash: legacy with V 27
// or 28 (unprotected), legacy EIP-155 (chain id from V), typed.
Result<EvmAddress> recoverSender(const Transaction& tx);

}  // namespace qel::eth
