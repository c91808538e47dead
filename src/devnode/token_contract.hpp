#pragma once
// A built-in ERC-20 token contract. It answers the standard calls from
// their ABI call data instead of running EVM code:
//   balanceOf(address)          70a08231   one word: the holder's balance
//   decimals()                  313ce567   one word
//   totalSupply()               18160ddd   one word
//   symbol()                    95d89b41   an ABI string
//   name()                      06fdde03   an ABI string: the symbol
//   transfer(address,uint256)   a9059cbb   moves tokens, emits Transfer
// Call data must be exactly the selector and its argument words; an address
// word must have its upper 12 bytes zero. The supply never changes, so no
// balance can pass 2^256 - 1.

#include <cstdint>
#include <map>
#include <string>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"
#include "eth/evm_log.hpp"

namespace qel::devnode {

using eth::BigInt;
using eth::EvmAddress;

class TokenContract {
 public:
  // The whole supply (in base units) goes to `holder`.
  TokenContract(EvmAddress address, std::string symbol, unsigned decimals, BigInt supply,
                const EvmAddress& holder);

  const EvmAddress& address() const { return address_; }
  const std::string& symbol() const { return symbol_; }
  unsigned decimals() const { return decimals_; }
  const BigInt& totalSupply() const { return supply_; }
  BigInt balanceOf(const EvmAddress& holder) const;

  // A read-only call; the return data. Errors: "unknown function selector
  // 0x<8 digits>", "invalid call data for <function>: want <n> bytes, got
  // <m>", "invalid address argument", "transfer(address,uint256) changes
  // state: send a transaction".
  Result<Bytes> call(ByteView input) const;

  // A state-changing call from `sender`: only transfer(address,uint256).
  // On success the balances have moved and the Transfer log is returned
  // (address, topics and data set; the rest is the caller's). Errors: those
  // of call, "transfer to the zero address", "insufficient token balance:
  // need <amount>, have <balance>". Nothing changes on error.
  Result<eth::EvmLog> transact(const EvmAddress& sender, ByteView input);

  // transact in two steps: what it would do (the same checks and errors,
  // nothing changes), then doing it.
  struct Move {
    EvmAddress from{}, to{};
    BigInt amount;
    eth::EvmLog log;
  };
  Result<Move> prepare(const EvmAddress& sender, ByteView input) const;
  void apply(const Move& move);

  bool operator==(const TokenContract&) const = default;

 private:
  EvmAddress address_;
  std::string symbol_;
  unsigned decimals_;
  BigInt supply_;
  std::map<EvmAddress, BigInt> balances_;  // no zero entries
};

// The standard return value of a successful transfer: the word 1 (true).
Bytes abiTrue();

}  // namespace qel::devnode
