/*
 * Keeps native accounts and token contracts in ordered maps, with supply_ as the running sum of
 * all balances. settle applies a transfer without any test of its own, so checkNonce and
 * checkFunds, the latter with the fee from feeOf, must have passed first. Lookups leave the maps
 * alone, while fund and settle create an account on first use.
 */
#include "devnode/chain_state.hpp"

#include <limits>
#include <string>

namespace qel::devnode {

Status ChainState::fund(const chain::CommonAddress& account, std::uint64_t units) {
  // Compares with the room left, since supply_ + units could wrap. A refusal comes before anything
  // has changed.
  if (units > std::numeric_limits<std::uint64_t>::max() - supply_)
    return Error("native supply overflows 64 bits");
  supply_ += units;
  accounts_[account].balance += units;
  return okStatus();
}

void ChainState::addToken(TokenContract token) {
  const EvmAddress address = token.address();
  // A token already held at this address is replaced.
  tokens_.insert_or_assign(address, std::move(token));
}

Account ChainState::account(const chain::CommonAddress& account) const {
  const auto found = accounts_.find(account);
  return found == accounts_.end() ? Account{} : found->second;
}

const TokenContract* ChainState::token(const EvmAddress& address) const {
  const auto found = tokens_.find(address);
  return found == tokens_.end() ? nullptr : &found->second;
}

TokenContract* ChainState::token(const EvmAddress& address) {
  const auto found = tokens_.find(address);
  return found == tokens_.end() ? nullptr : &found->second;
}

Status ChainState::checkNonce(const chain::CommonAddress& account, std::uint64_t nonce) const {
  const std::uint64_t expected = this->account(account).nonce;
  if (nonce == expected) return okStatus();
  const std::string detail =
      ": expected " + std::to_string(expected) + ", got " + std::to_string(nonce);
  return Error((nonce < expected ? "nonce too low" : "nonce too high") + detail);
}

Result<std::uint64_t> ChainState::feeOf(std::uint64_t gasPrice) {
  // Dividing avoids the wrap that the product could suffer: the highest price let through is
  // 878416384462359.
  if (gasPrice > std::numeric_limits<std::uint64_t>::max() / kTransferGas)
    return Error("gas price too high: " + std::to_string(gasPrice) + " * 21000 overflows 64 bits");
  return gasPrice * kTransferGas;
}

Status ChainState::checkFunds(const chain::CommonAddress& account, std::uint64_t amount,
                              std::uint64_t fee) const {
  const std::uint64_t have = this->account(account).balance;
  const bool overflows = amount > std::numeric_limits<std::uint64_t>::max() - fee;
  if (!overflows && amount + fee <= have) return okStatus();
  const std::string need =
      overflows ? "more than 18446744073709551615" : std::to_string(amount + fee);
  return Error("insufficient balance: need " + need + " units, have " + std::to_string(have));
}

void ChainState::settle(const chain::CommonAddress& from, const chain::CommonAddress& to,
                        std::uint64_t amount, std::uint64_t fee) {
  // The reference stays valid when accounts_[to] inserts, as map nodes do not move. Sending to
  // oneself works too: from 100, with amount 30 and fee 5, the balance goes to 65, then 95.
  Account& sender = accounts_[from];
  sender.balance -= amount + fee;
  sender.nonce += 1;
  supply_ -= fee;
  // Never overflows: every balance is part of a supply that fits 64 bits.
  accounts_[to].balance += amount;
}

}  // namespace qel::devnode
