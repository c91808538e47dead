#pragma once
// The RLP forms of Ethereum transactions and the transaction hash.
//
// Binary form (EIP-2718): a legacy transaction is its RLP list; a typed one
// is its type byte followed by the RLP list of its fields.
// RLP item form: how a transaction sits in RLP, and what a raw signed
// transaction text holds: a legacy transaction's list, or a typed
// transaction's binary form wrapped as an RLP byte string.

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/big_int.hpp"
#include "eth/transaction.hpp"

namespace qel::eth {

Bytes encodeBinary(const Transaction& tx);
Bytes encodeRlp(const Transaction& tx);

// Exactly one RLP item holding a transaction, nothing after it. A typed
// transaction must be wrapped: its bare binary form is refused.
Result<Transaction> decodeRlp(ByteView input);

// The binary form: a legacy RLP list, or a type byte (1 or 2) and its list.
Result<Transaction> decodeBinary(ByteView input);

// Keccak-256 of the binary form of the signed transaction.
Hash32 transactionHash(const Transaction& tx);

// The bytes whose Keccak-256 hash a signer signs. Legacy: the RLP list of
// the six unsigned fields when `chainId` is 0, otherwise (EIP-155) of those
// six and chainId, 0, 0. Typed: the type byte and the RLP list of the fields
// without the signature (the transaction's own chain id; `chainId` unused).
Bytes encodeForSigning(const Transaction& tx, const BigInt& chainId);

}  // namespace qel::eth
