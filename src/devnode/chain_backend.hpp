#pragma once
// The Greeter rpcs over a Ledger. Refusals are gRPC errors with a clear
// text: INVALID_ARGUMENT for requests that cannot be right whatever the
// state (bad address or hash text, bad signature, undecodable transaction,
// wrong chain id, sender mismatch), FAILED_PRECONDITION for those the state
// refuses (nonce, balance, unknown contract, token balance), UNAVAILABLE
// for a transfer that could not be written to the state file (nothing of it
// stays), NOT_FOUND for unknown transactions and blocks. Answered:
//   GetMaxBlockHeight, GetAvailableBalance, GetBalance, GetAddressNonceAt
//     (an address text in "Qel..." or "0x..." form; an unknown account is
//     0), SendTransaction, SendEthSignedRawTransaction, CallSmartContract,
//     GetTxByHash, GetBlockByNum, GetBlockByHash, GetETHAddress,
//     GetQELAddress.

#include "devnode/backend.hpp"
#include "devnode/ledger.hpp"

namespace qel::devnode {

class ChainBackend final : public Backend {
 public:
  // The ledger must outlive the backend.
  explicit ChainBackend(Ledger& ledger) : ledger_(ledger) {}

  QEL_NODE_RPCS(QEL_DEVNODE_CHAIN_BACKEND)

 private:
  Ledger& ledger_;
};

}  // namespace qel::devnode
