#pragma once
// The checks a native transfer passes before it reaches the ledger, none of
// which needs the chain's state: it is a plain transfer (Type 0, empty
// Input: a payload would let anyone forge EVM events in the lookups), and
// its signature verifies against the sender's raw address bytes over the
// SignHash.

#include "chain/transaction.hpp"
#include "common/result.hpp"

namespace qel::devnode {

// Errors: "unsupported transaction type <n>: only transfers (0)",
// "native transfer input must be empty", "invalid signature: <verifier
// text>".
Status checkTransfer(const chain::SignedTransaction& tx);

}  // namespace qel::devnode
