/*
 * Gives the three transaction structs one set of accessors by visiting the variant that holds
 * them. Most differences between the kinds are settled here: which fee counts as the gas price,
 * what a legacy access list is, and where the chain id comes from. Accessors that return
 * references point into the transaction, apart from the legacy access list, so they must not
 * outlive it.
 */
#include "eth/transaction.hpp"

#include <type_traits>

namespace qel::eth {

std::uint64_t Transaction::nonce() const {
  return std::visit([](const auto& tx) { return tx.nonce; }, inner_);
}

const BigInt& Transaction::gasPrice() const {
  // The lambda names its reference return type because plain deduction would return a copy,
  // leaving the accessor with a reference to a temporary.
  return std::visit(
      [](const auto& tx) -> const BigInt& {
        if constexpr (std::is_same_v<std::decay_t<decltype(tx)>, DynamicFeeTx>)
          return tx.gasFeeCap;
        else
          return tx.gasPrice;
      },
      inner_);
}

std::uint64_t Transaction::gas() const {
  return std::visit([](const auto& tx) { return tx.gas; }, inner_);
}

const std::optional<EvmAddress>& Transaction::to() const {
  return std::visit([](const auto& tx) -> const std::optional<EvmAddress>& { return tx.to; },
                    inner_);
}

const BigInt& Transaction::value() const {
  return std::visit([](const auto& tx) -> const BigInt& { return tx.value; }, inner_);
}

const Bytes& Transaction::data() const {
  return std::visit([](const auto& tx) -> const Bytes& { return tx.data; }, inner_);
}

const AccessList& Transaction::accessList() const {
  // Static, so the reference handed out for a legacy transaction stays valid after the call.
  static const AccessList kNone;
  return std::visit(
      [](const auto& tx) -> const AccessList& {
        if constexpr (std::is_same_v<std::decay_t<decltype(tx)>, LegacyTx>)
          return kNone;
        else
          return tx.accessList;
      },
      inner_);
}

const BigInt& Transaction::v() const {
  return std::visit([](const auto& tx) -> const BigInt& { return tx.v; }, inner_);
}
const BigInt& Transaction::r() const {
  return std::visit([](const auto& tx) -> const BigInt& { return tx.r; }, inner_);
}
const BigInt& Transaction::s() const {
  return std::visit([](const auto& tx) -> const BigInt& { return tx.s; }, inner_);
}

BigInt Transaction::chainId() const {
  return std::visit(
      [](const auto& tx) -> BigInt {
        if constexpr (std::is_same_v<std::decay_t<decltype(tx)>, LegacyTx>) {
          if (tx.v == 27 || tx.v == 28) return 0;
          // V 37 and 38 both give 1, as the division drops the recovery id. An unsigned
          // transaction has V 0 and gives -17, so the result is no real chain id before signing.
          return (tx.v - 35) / 2;
        } else {
          return tx.chainId;
        }
      },
      inner_);
}

void Transaction::setSignature(BigInt v, BigInt r, BigInt s) {
  std::visit(
      [&](auto& tx) {
        tx.v = std::move(v);
        tx.r = std::move(r);
        tx.s = std::move(s);
      },
      inner_);
}

}  // namespace qel::eth
