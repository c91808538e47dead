#pragma once
// Ethereum transactions: legacy (with or without EIP-155 replay protection)
// and the EIP-2718 typed envelopes of type 1 (EIP-2930, access lists) and
// type 2 (EIP-1559, fee caps). Plain values; the RLP forms, the hash and the
// signer live in transaction_codec.hpp and signer.hpp.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"

namespace qel::eth {

enum class TxType : std::uint8_t { Legacy = 0, AccessList = 1, DynamicFee = 2 };

struct AccessTuple {
  EvmAddress address{};
  std::vector<Hash32> storageKeys;
  bool operator==(const AccessTuple&) const = default;
};
using AccessList = std::vector<AccessTuple>;

// Fields in their RLP order. `to` is empty for a contract creation.
// V, R, S are all zero in a transaction that is not signed yet.
struct LegacyTx {
  std::uint64_t nonce = 0;
  BigInt gasPrice;
  std::uint64_t gas = 0;
  std::optional<EvmAddress> to;
  BigInt value;
  Bytes data;
  BigInt v, r, s;
  bool operator==(const LegacyTx&) const = default;
};

struct AccessListTx {
  BigInt chainId;
  std::uint64_t nonce = 0;
  BigInt gasPrice;
  std::uint64_t gas = 0;
  std::optional<EvmAddress> to;
  BigInt value;
  Bytes data;
  AccessList accessList;
  BigInt v, r, s;  // v is the y parity, 0 or 1
  bool operator==(const AccessListTx&) const = default;
};

struct DynamicFeeTx {
  BigInt chainId;
  std::uint64_t nonce = 0;
  BigInt gasTipCap;  // max priority fee per gas
  BigInt gasFeeCap;  // max fee per gas
  std::uint64_t gas = 0;
  std::optional<EvmAddress> to;
  BigInt value;
  Bytes data;
  AccessList accessList;
  BigInt v, r, s;  // v is the y parity, 0 or 1
  bool operator==(const DynamicFeeTx&) const = default;
};

class Transaction {
 public:
  using Inner = std::variant<LegacyTx, AccessListTx, DynamicFeeTx>;

  Transaction() = default;  // an empty legacy transaction
  Transaction(LegacyTx tx) : inner_(std::move(tx)) {}
  Transaction(AccessListTx tx) : inner_(std::move(tx)) {}
  Transaction(DynamicFeeTx tx) : inner_(std::move(tx)) {}

  TxType type() const { return static_cast<TxType>(inner_.index()); }
  const Inner& inner() const { return inner_; }

  std::uint64_t nonce() const;
  // The fee cap of a type-2 transaction.
  const BigInt& gasPrice() const;
  std::uint64_t gas() const;
  const std::optional<EvmAddress>& to() const;
  const BigInt& value() const;
  const Bytes& data() const;
  // Empty for a legacy transaction.
  const AccessList& accessList() const;
  const BigInt& v() const;
  const BigInt& r() const;
  const BigInt& s() const;

  // Typed: the chain-id field. Legacy, from V: 0 when V is 27 or 28,
  // otherwise (V - 35) / 2 (rounded toward zero).
  BigInt chainId() const;

  void setSignature(BigInt v, BigInt r, BigInt s);

  bool operator==(const Transaction&) const = default;

 private:
  Inner inner_;
};

}  // namespace qel::eth
