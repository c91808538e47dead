/*
 * Decodes and checks transfers signed elsewhere, giving either a complete, verified transfer or an
 * error that names the bad input. The native reader goes from hex to CBOR records, then checks the
 * transaction's shape and its signature; the token reader goes from hex to RLP, then checks type
 * and chain id and recovers the sender. The first failure ends the reading, and the length limits
 * come ahead of any decoding.
 */
#include "api/wallet/presigned_readers.hpp"

#include "api/wallet/transfer_constants.hpp"
#include "chain/byte_source.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::api::wallet {
namespace {

// Hex digits of the named parameter, bounded; the decoder's error after the name.
Result<Bytes> hexParameter(std::string_view text, std::string_view name) {
  if (text.empty()) return Error(std::string(name) + " is missing");
  // Tested before fromHex, so an oversized text costs no decoding: 2048 digits are at most 1024
  // bytes.
  if (text.size() > kMaxPresignedHex)
    return Error(std::string(name) + " is longer than " + std::to_string(kMaxPresignedHex) +
                 " hex digits");
  auto bytes = crypto::fromHex(text);
  if (!bytes) return Error(std::string(name) + " is not hex: " + bytes.error().text());
  return bytes;
}

// The one record of `T` the bytes hold, and nothing after it.
template <class T>
Result<T> onlyRecord(ByteView bytes, std::string_view name, std::string_view what) {
  chain::ByteSource source(bytes);
  T record;
  if (Status read = record.UnmarshalCBOR(source); !read)
    return Error(std::string(name) + " is not a " + std::string(what) + ": " + read.error().text());
  // Reading the record stops at its end. Without this test extra bytes would go unnoticed, and
  // many different texts would pass for the same record.
  if (!source.empty())
    return Error(std::string(name) + " has bytes after the " + std::string(what));
  return record;
}

// The shape nativeTransaction gives, whatever the addresses and values.
Status builtShape(const chain::Transaction& tx) {
  // A signature only proves that the sender signed these fields, not that they are a plain
  // transfer: a transaction with another Type or with Input could verify just as well, so the
  // shape is tested separately.
  if (tx.Version != 0) return Error("tx is not a native transfer: Version is not 0");
  if (tx.Type != 0) return Error("tx is not a native transfer: Type is not 0");
  if (!tx.Input.empty()) return Error("tx is not a native transfer: Input is not empty");
  if (tx.GasLimit != kNativeGas || tx.GasFeeCap != kNativeGas || tx.GasPrice != kNativeGas)
    return Error("tx is not a native transfer: the gas fields are not 21000");
  return okStatus();
}

}  // namespace

Result<chain::SignedTransaction> presignedNativeTransfer(std::string_view txHex,
                                                         std::string_view signHex) {
  auto txBytes = hexParameter(txHex, "tx");
  if (!txBytes) return txBytes.error();
  auto signBytes = hexParameter(signHex, "sign");
  if (!signBytes) return signBytes.error();
  auto tx = onlyRecord<chain::Transaction>(*txBytes, "tx", "transaction");
  if (!tx) return tx.error();
  QEL_TRY(builtShape(*tx));
  auto signature = onlyRecord<chain::Signature>(*signBytes, "sign", "signature");
  if (!signature) return signature.error();
  // The hash is computed from the decoded fields, not taken from the caller, so the signature is
  // checked over the very transaction that is returned.
  if (Status check = chain::Verify(*signature, tx->From.raw(), tx->SignHash()); !check)
    return Error("sign does not verify against the transaction's From: " + check.error().text());
  chain::SignedTransaction transfer;
  // The cast assigns only the Transaction part; the signature is filled in next. This moves tx
  // away, so it has to follow the last use of From and SignHash.
  static_cast<chain::Transaction&>(transfer) = std::move(tx).value();
  transfer.Signature = std::move(signature).value();
  return transfer;
}

Result<PresignedTokenTransfer> presignedTokenTransfer(std::string_view raw) {
  if (raw.empty()) return Error("raw is missing");
  if (raw.size() > kMaxRawTokenTransaction)
    return Error("raw is longer than " + std::to_string(kMaxRawTokenTransaction) + " characters");
  auto bytes = eth::decodePrefixedHex(raw);
  if (!bytes) return Error("raw is not hex: " + bytes.error().text());
  auto tx = eth::decodeRlp(*bytes);
  if (!tx) return Error("raw is not a transaction: " + tx.error().text());
  if (tx->type() != eth::TxType::Legacy) return Error("raw is not a legacy transaction");
  // Under EIP-155 the signature's v is 2 * 2559 + 35 = 5153, or 5154, for this chain; a
  // transaction signed for another chain gives another id and ends here, before recovery.
  if (const eth::BigInt chainId = tx->chainId(); chainId != kTokenChainId)
    return Error("wrong chain id: want 2559, got " + chainId.str());
  // The raw transaction names no sender. The address comes out of the signature, and SubmitTokenTx
  // later passes it on as ethFrom.
  auto sender = eth::recoverSender(*tx);
  if (!sender) return Error("invalid signature: " + sender.error().text());
  // The bytes as read, re-encoded: one spelling of the transaction.
  return PresignedTokenTransfer{eth::encodePrefixedHex(eth::encodeRlp(*tx)), *tx, *sender};
}

}  // namespace qel::api::wallet
