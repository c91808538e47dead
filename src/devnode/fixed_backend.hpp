#pragma once
// The load-test mode: the rpcs answer at once from canned values, without a
// ledger or a lock. Queries give a fixed height (1), balance, nonce (0) and
// token balance; every lookup gives the same signed transfer, alone or in
// block 1. Transfers are parsed as the chain mode parses them (addresses,
// signature record, Ethereum transaction) and refused when they do not
// parse, but nothing is verified or applied: the answer is the hash the
// transaction would have.

#include <string>

#include "devnode/backend.hpp"
#include "devnode/genesis.hpp"

namespace qel::devnode {

class FixedBackend final : public Backend {
 public:
  // Takes the canned values from the genesis: the first account's balance,
  // a transfer from the first to the second account. Error "the fixed
  // answers need at least two accounts".
  static Result<FixedBackend> make(const Genesis& genesis);

  QEL_NODE_RPCS(QEL_DEVNODE_ALL_BACKENDS)

 private:
  FixedBackend() = default;

  std::uint64_t balance_ = 0;
  std::string tokenBalance_;  // one word of hex digits
  std::string transaction_;   // CBOR of the canned FinishedTransaction
  std::string block_;         // CBOR of block 1 holding it
};

}  // namespace qel::devnode
