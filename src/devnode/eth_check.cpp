/*
 * Checks what can be judged about a raw Ethereum transaction without chain state:
 * checkEthTransaction decodes it and recovers its signer, and checkEthFrom compares such a signer
 * with the address the caller claims.
 */
#include "devnode/eth_check.hpp"

#include "devnode/account_text.hpp"
#include "eth/eth_signature.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::devnode {

Result<EthCall> checkEthTransaction(std::string_view raw) {
  // Counts the characters of the text, not decoded bytes, and comes first so that an oversized
  // text is never decoded.
  if (raw.size() > kMaxRawTransaction)
    return Error("transaction too large: " + std::to_string(raw.size()) + " characters, at most " +
                 std::to_string(kMaxRawTransaction));
  auto tx = eth::DecodeEthData(raw);
  if (!tx) return Error("invalid transaction: " + tx.error().text());
  const eth::BigInt chainId = tx->chainId();
  if (chainId != kChainId) return Error("wrong chain id: want 2559, got " + chainId.str());
  auto sender = eth::recoverSender(*tx);
  if (!sender) return Error("invalid signature: " + sender.error().text());
  return EthCall{std::string(raw), *tx, *sender, eth::transactionHash(*tx)};
}

Status checkEthFrom(std::string_view ethFrom, const eth::EvmAddress& sender) {
  auto claimed = accountOfText(ethFrom);
  if (!claimed) return claimed.error();
  // Compares parsed accounts rather than texts, so the spelling of the address does not matter.
  if (*claimed != sender)
    return Error("sender mismatch: the transaction is signed by " + eth::checksumAddress(sender));
  return okStatus();
}

}  // namespace qel::devnode
