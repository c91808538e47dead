#pragma once
// The checks a raw signed Ethereum transaction passes before it reaches the
// ledger: it decodes (DecodeEthData), it is signed for chain id 2559, and
// its sender recovers from the signing hash.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/transaction.hpp"

namespace qel::devnode {

inline constexpr unsigned kChainId = 2559;
// Longest raw text taken: the transaction lands in a native Input, whose
// reader stops at 2 MiB, and a token call needs only a few hundred bytes.
inline constexpr std::size_t kMaxRawTransaction = 128 * 1024;

struct EthCall {
  std::string raw;  // the "0x" text as sent
  eth::Transaction tx;
  eth::EvmAddress sender{};
  Hash32 hash{};  // the Ethereum transaction hash
};

// Errors: "transaction too large: <n> characters, at most 131072",
// "invalid transaction: <decoder text>", "wrong chain id: want
// 2559, got <n>", "invalid signature: <recovery text>".
Result<EthCall> checkEthTransaction(std::string_view raw);

// The claimed sender ("0x" form in any letter case, or any form that
// accountOfText reads) must be the recovered one. Errors "invalid address:
// ...", "sender mismatch: the transaction is signed by 0x<checksummed>".
Status checkEthFrom(std::string_view ethFrom, const eth::EvmAddress& sender);

}  // namespace qel::devnode
