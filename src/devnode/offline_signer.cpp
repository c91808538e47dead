/*
 * Decodes an unsigned transaction from hex, checks that it and the key fit together, and signs it.
 * The native path returns the hex of the signature alone, while the token path returns the whole
 * signed transaction. Both run their own checks before calling the signer.
 */
#include "devnode/offline_signer.hpp"

#include "chain/byte_source.hpp"
#include "chain/sig_registry.hpp"
#include "chain/transaction.hpp"
#include "crypto/hex.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::devnode {
namespace {

// Compared with V and passed to the signer; the refusal text below spells the number out, so the
// two change together.
constexpr std::uint64_t kChainId = 2559;

}  // namespace

Result<std::string> signNativeTransfer(std::string_view txHex, const DevKey& key) {
  auto bytes = crypto::fromHex(txHex);
  if (!bytes) return Error("tx is not hex: " + bytes.error().text());
  chain::ByteSource source(*bytes);
  chain::Transaction tx;
  if (Status read = tx.UnmarshalCBOR(source); !read)
    return Error("tx is not a transaction: " + read.error().text());
  // Decoding advances the source, so whatever is left was not part of the transaction that gets
  // signed.
  if (!source.empty()) return Error("tx has bytes after the transaction");
  if (tx.From != key.address) return Error("the key is not the transaction's From");
  auto signature =
      chain::Sign(static_cast<std::uint8_t>(key.scheme), key.privateKey.view(), tx.SignHash());
  if (!signature) return signature.error();
  return crypto::toHex(signature->Serialize());
}

Result<std::string> signTokenTransfer(std::string_view txHex, const DevKey& key) {
  auto bytes = eth::decodePrefixedHex(txHex);
  if (!bytes) return Error("tx is not hex: " + bytes.error().text());
  // The nine items read as a legacy transaction: V holds the chain id, R and S zero.
  auto tx = eth::decodeRlp(*bytes);
  if (!tx) return Error("tx is not a transaction: " + tx.error().text());
  // A transaction already signed under EIP-155 fails here: its V would be 2559 * 2 + 35 = 5153, or
  // 5154.
  if (tx->type() != eth::TxType::Legacy || tx->v() != kChainId || tx->r() != 0 || tx->s() != 0)
    return Error("tx is not an unsigned transaction for chain id 2559");
  if (key.scheme != KeyScheme::secp256k1) return Error("a token transaction needs a secp256k1 key");
  eth::Transaction unsigned_ = *tx;
  // Clears the chain id held in V; the signer gets it as an argument instead.
  unsigned_.setSignature(0, 0, 0);
  auto signedTx = eth::signTransaction(unsigned_, eth::BigInt(kChainId), key.privateKey.view());
  if (!signedTx) return signedTx.error();
  return eth::encodePrefixedHex(eth::encodeRlp(*signedTx));
}

}  // namespace qel::devnode
