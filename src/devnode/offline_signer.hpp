#pragma once
// Signing, away from the wallet API, what its build routes answer:
//   native: the Transaction's Serialize bytes as hex (the "tx" of
//           BuildTransactionQel) -> the Signature's Serialize bytes as hex
//           (the "sign" of SubmitTransactionQel), signed over SignHash;
//   token:  the unsigned EIP-155 legacy transaction as "0x" hex (the "tx"
//           of BuildTransactionToken: RLP of the six fields, 2559, 0, 0)
//           -> the signed transaction as "0x" hex (the "raw" of
//           SubmitTransactionToken).
// The key is only read; nothing here keeps it.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "devnode/dev_key.hpp"

namespace qel::devnode {

// Errors: "tx is not hex: ...", "tx is not a transaction: ...", "tx has
// bytes after the transaction", "the key is not the transaction's From",
// then the signer's.
Result<std::string> signNativeTransfer(std::string_view txHex, const DevKey& key);

// Errors: "tx is not hex: ...", "tx is not a transaction: ...", "tx is not
// an unsigned transaction for chain id 2559", "a token transaction needs a
// secp256k1 key", then the signer's.
Result<std::string> signTokenTransfer(std::string_view txHex, const DevKey& key);

}  // namespace qel::devnode
