/*
 * Turns hex text into a transaction, rebuilds a recoverable signature from its V, R and S, and
 * checks it against the transaction's hash. VerifyEthSign runs these steps in order and stops at
 * the first failure.
 */
#include "eth/eth_signature.hpp"

#include "chain/loggers.hpp"
#include "crypto/secp256k1.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::eth {

Result<Transaction> DecodeEthData(std::string_view text) {
  auto bytes = decodePrefixedHex(text);
  if (!bytes) {
    chain::Logger().error("hexutil Decode error", {"error", bytes.error().text()});
    return bytes.error();
  }
  auto tx = decodeRlp(*bytes);
  if (!tx) chain::Logger().error("DecodeBytes error", {"error", tx.error().text()});
  return tx;
}

Bytes ParseEthSignature(const Transaction& tx) {
  Bytes out = bigToPaddedBytes(tx.r(), 32);
  Bytes s = bigToPaddedBytes(tx.s(), 32);
  out.insert(out.end(), s.begin(), s.end());
  // With chain id 1 and V = 38 this is 38 - 2 - 8 = 28, and taking off 27 below leaves recovery id
  // 1; V = 37 gives 0.
  const BigInt t = tx.v() - 2 * tx.chainId() - 8;
  const auto low = static_cast<std::uint64_t>(boost::multiprecision::abs(t) & 0xff);
  out.push_back(static_cast<std::uint8_t>(low - 27));
  return out;
}

bool VerifyEthSign(std::string_view text) {
  auto tx = DecodeEthData(text);
  if (!tx) {
    // DecodeEthData has already logged the cause at error level, so a text that does not decode
    // leaves two lines.
    chain::Logger().info("SendEthSignedTransaction decodeData error", {"error", tx.error().text()});
    return false;
  }
  const Bytes signature = ParseEthSignature(*tx);
  const Hash32 hash = transactionHash(*tx);
  auto key = crypto::secp256k1::recoverPublicKey(hash, signature);
  if (!key) {
    chain::Logger().error("get pub key error", {"error", key.error().text()});
    return false;
  }
  return crypto::secp256k1::verify(hash, ByteView(signature).first(64), *key);
}

}  // namespace qel::eth
