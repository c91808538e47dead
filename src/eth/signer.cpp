/*
 * Signs transactions and recovers who signed them. Both directions go through signingHash, and
 * recovery works only if it rebuilds the hash under the chain id used for signing, which a legacy
 * transaction carries solely in V. Recovery first checks V, R and S and packs them into a 65-byte
 * signature, then derives the public key and its address.
 */
#include "eth/signer.hpp"

#include <algorithm>

#include "crypto/keccak.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::eth {
namespace {

// Half the secp256k1 group order, the largest S that Ethereum accepts.
const BigInt& halfOrder() {
  static const BigInt value("0x7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
  return value;
}

// The recovery id that V denotes, or -1.
int recoveryId(const Transaction& tx) {
  // On chain id 1, a legacy V of 38 gives 38 - 35 - 2 = 1. The chain id is itself computed from V,
  // so a V of 35 or more yields 0 or 1.
  const BigInt& v = tx.v();
  BigInt id;
  if (tx.type() != TxType::Legacy)
    id = v;
  else if (v == 27 || v == 28)
    id = v - 27;
  else if (v >= 35)
    id = v - 35 - 2 * tx.chainId();
  else
    return -1;
  return id == 0 ? 0 : id == 1 ? 1 : -1;
}

}  // namespace

Hash32 signingHash(const Transaction& tx, const BigInt& chainId) {
  return crypto::keccak256(encodeForSigning(tx, chainId));
}

Result<Transaction> signTransaction(const Transaction& tx, const BigInt& chainId, ByteView secret) {
  if (chainId < 0) return Error("chain id must not be negative");
  // Legacy transactions are exempt because they have no chain id field to compare.
  if (tx.type() != TxType::Legacy && tx.chainId() != chainId)
    return Error("transaction chain id differs from the signer's");
  auto signature = crypto::secp256k1::signRecoverable(signingHash(tx, chainId), secret);
  if (!signature) return signature.error();
  const ByteView sig(*signature);
  // Byte 64 is the recovery id, after 32 bytes each of R and S. With recovery id 1, chain id 5
  // gives V = 1 + 35 + 10 = 46.
  BigInt v = (*signature)[64];
  if (tx.type() == TxType::Legacy) v += chainId.is_zero() ? BigInt(27) : BigInt(35 + 2 * chainId);
  Transaction out = tx;
  out.setSignature(std::move(v), bigFromBytes(sig.first(32)), bigFromBytes(sig.subspan(32, 32)));
  return out;
}

Result<crypto::secp256k1::RecoverableSignature> senderSignature(const Transaction& tx) {
  const int id = recoveryId(tx);
  if (id < 0) return Error("invalid transaction v value");
  if (tx.r().is_zero() || tx.s().is_zero() || tx.r() < 0 || tx.s() < 0)
    return Error("invalid transaction signature values");
  if (tx.s() > halfOrder()) return Error("transaction signature s is above half the curve order");
  Bytes r = bigToPaddedBytes(tx.r(), 32);
  Bytes s = bigToPaddedBytes(tx.s(), 32);
  // S is already bounded by half the order, but R has had no upper limit until this size test.
  if (r.size() != 32) return Error("invalid transaction signature values");
  crypto::secp256k1::RecoverableSignature out{};
  std::copy(r.begin(), r.end(), out.begin());
  std::copy(s.begin(), s.end(), out.begin() + 32);
  out[64] = static_cast<std::uint8_t>(id);
  return out;
}

Result<EvmAddress> recoverSender(const Transaction& tx) {
  auto signature = senderSignature(tx);
  if (!signature) return signature.error();
  auto key = crypto::secp256k1::recoverPublicKey(signingHash(tx, tx.chainId()), *signature);
  if (!key) return key.error();
  return crypto::secp256k1::evmAddress(*key);
}

}  // namespace qel::eth
