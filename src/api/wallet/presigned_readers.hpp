#pragma once
// The readers of transfers signed elsewhere: what the submit routes take,
// decoded and checked before anything reaches the node. No key, no node,
// no state; any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "eth/address.hpp"
#include "eth/transaction.hpp"

namespace qel::api::wallet {

// A tx or sign text longer than this is refused unread: a native transfer
// with empty Input and its signature take a few hundred hex digits.
inline constexpr std::size_t kMaxPresignedHex = 2048;

// A raw text longer than this is refused unread (a transfer takes about 230).
inline constexpr std::size_t kMaxRawTokenTransaction = 4096;

// A transfer as the build route made it, with the sender's signature over
// its SignHash, checked: tx decodes to one Transaction of Type 0 with empty
// Input and the gas of SendTransactionQel, sign to one Signature, and the
// signature verifies against From. Each malformed input gets its own error.
Result<chain::SignedTransaction> presignedNativeTransfer(std::string_view txHex,
                                                         std::string_view signHex);

// A signed transaction, decoded and checked, with its sender.
struct PresignedTokenTransfer {
  std::string raw;  // "0x" and lower-case hex, as it goes to the node
  eth::Transaction tx;
  eth::EvmAddress sender{};
};

// "0x" hex of a signed legacy EIP-155 transaction for chain id 2559.
// Errors: "raw is missing", the hex reader's and the RLP reader's (after
// "raw is not a transaction: "), "raw is not a legacy transaction",
// "wrong chain id: want 2559, got N", "invalid signature: ...".
Result<PresignedTokenTransfer> presignedTokenTransfer(std::string_view raw);

}  // namespace qel::api::wallet
