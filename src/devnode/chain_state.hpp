#pragma once
// The development chain's world state: native accounts keyed by their
// 20-byte EVM address (NewCommonAddr), and the built-in token contracts.
// One nonce per account counts native and Ethereum transactions alike.
// A plain value: no lock, no I/O; the ledger guards it.

#include <cstdint>
#include <map>

#include "chain/address.hpp"
#include "common/result.hpp"
#include "devnode/token_contract.hpp"

namespace qel::devnode {

// Gas a transfer uses, native or token; its fee is the gas price times this.
inline constexpr std::uint64_t kTransferGas = 21000;

struct Account {
  std::uint64_t balance = 0;  // native units
  std::uint64_t nonce = 0;    // the next nonce the account may use
  bool operator==(const Account&) const = default;
};

class ChainState {
 public:
  // Genesis set-up. Error "native supply overflows 64 bits" when the sum of
  // all balances would not fit: then no transfer can overflow either.
  Status fund(const chain::CommonAddress& account, std::uint64_t units);
  void addToken(TokenContract token);

  // An unknown account is empty.
  Account account(const chain::CommonAddress& account) const;
  const TokenContract* token(const EvmAddress& address) const;
  TokenContract* token(const EvmAddress& address);
  const std::map<EvmAddress, TokenContract>& tokens() const { return tokens_; }

  // Errors "nonce too low: expected <n>, got <m>", "nonce too high: ...".
  Status checkNonce(const chain::CommonAddress& account, std::uint64_t nonce) const;

  // Error "gas price too high: <price> * 21000 overflows 64 bits".
  static Result<std::uint64_t> feeOf(std::uint64_t gasPrice);

  // Error "insufficient balance: need <n> units, have <m>" when the account
  // cannot pay `units`.
  Status checkFunds(const chain::CommonAddress& account, std::uint64_t amount,
                    std::uint64_t fee) const;

  // Moves `amount` from one account to another, burns `fee` and counts the
  // sender's nonce up. The caller has run checkNonce and checkFunds.
  void settle(const chain::CommonAddress& from, const chain::CommonAddress& to,
              std::uint64_t amount, std::uint64_t fee);

  bool operator==(const ChainState&) const = default;

 private:
  std::map<chain::CommonAddress, Account> accounts_;
  std::map<EvmAddress, TokenContract> tokens_;
  std::uint64_t supply_ = 0;
};

}  // namespace qel::devnode
