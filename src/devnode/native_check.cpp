/*
 * Refuses by type and Input before hashing and verifying the signature, so the cheap tests come
 * first. Ledger replay also calls this for each stored transfer, which it reads from entries.
 */
#include "devnode/native_check.hpp"

#include <string>

#include "chain/sig_registry.hpp"

namespace qel::devnode {

Status checkTransfer(const chain::SignedTransaction& tx) {
  if (tx.Type != 0)
    return Error("unsupported transaction type " + std::to_string(tx.Type) +
                 ": only transfers (0)");
  if (!tx.Input.empty()) return Error("native transfer input must be empty");
  const Hash32 signHash = tx.SignHash();
  if (auto verified = chain::Verify(tx.Signature, tx.From.raw(), signHash); !verified)
    return Error("invalid signature: " + verified.error().text());
  return okStatus();
}

}  // namespace qel::devnode
