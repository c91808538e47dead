/*
 * Turns an amount, addresses and a key text into a signed ERC-20 transfer and sends it to the
 * node. The signing half does no network work: it checks the addresses, reads the key, builds and
 * signs the transaction, then checks the result before giving out its hex text. The coroutine
 * calls that half first and contacts the node only when it succeeded, so a transfer that fails a
 * check is not sent.
 */
#include "api/wallet/token_transfer.hpp"

#include <source_location>

#include "api/amount/amount.hpp"
#include "api/log/log.hpp"
#include "api/wallet/token_key.hpp"
#include "api/wallet/transfer_input.hpp"
#include "eth/address.hpp"
#include "eth/erc20.hpp"
#include "eth/eth_signature.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {
namespace {

// 2^256: the first amount that no longer fits the call data's word.
const BigInt& amountLimit() {
  static const BigInt value = BigInt(1) << 256;
  return value;
}

// The error, logged at error level after its label and a blank.
Error logged(std::string_view label, Error error,
             std::source_location where = std::source_location::current()) {
  // The default argument is evaluated where logged is called, so the log entry names the failing
  // step and not this helper.
  logMessage(LogLevel::Error, withValue(label, error.text()), where);
  return error;
}

}  // namespace

Result<BigInt> tokenTransferUnits(std::string_view amount, std::int64_t dec) {
  if (dec < 0) return Error("token decimals are negative");
  auto units = parseAmountUnits(amount, dec);
  if (!units) return units.error();
  if (*units < 0) return Error("amount is negative");
  // The limit itself is refused: 2^256 - 1 still fills a 32-byte word, 2^256 would need a 33rd
  // byte.
  if (*units >= amountLimit()) return Error("amount is out of range");
  return units;
}

std::string tokenAddressText(std::string_view text) {
  return rewriteIfPrefixed(text, "Qel0", "0x");
}

eth::Transaction tokenTransaction(const eth::EvmAddress& to, const eth::EvmAddress& contract,
                                  const BigInt& amount, std::uint64_t nonce) {
  eth::LegacyTx tx;
  tx.nonce = nonce;
  tx.gasPrice = kTokenGas;
  tx.gas = kTokenGas;
  // The transaction goes to the contract; the recipient and the amount travel only in the call
  // data.
  tx.to = contract;
  tx.value = 0;
  tx.data = eth::transferCallData(to, amount);
  return tx;
}

Result<std::string> signTokenTransfer(std::string_view from, std::string_view to,
                                      std::string_view contract, std::string_view keyText,
                                      const BigInt& amount, std::uint64_t nonce) {
  const auto recipient = strictEvmAddress(to);
  if (!recipient) return Error("toAddr is not a 20-byte address");
  const auto token = strictEvmAddress(contract);
  if (!token) return Error("contract is not a 20-byte address");
  auto key = resetPriv(keyText);
  if (!key) return key.error();
  // A lenient read gives no error here; a sender that does not match is caught by the owner check
  // or by the recovered signer.
  const eth::EvmAddress sender = eth::lenientAddress(from);
  // A key without a public key (value 0) cannot own the sender; signing refuses it below.
  if (const auto owner = key->address(); owner && *owner != sender)
    return Error("fromAddr does not belong to the private key");

  auto signedTx = eth::signTransaction(tokenTransaction(*recipient, *token, amount, nonce),
                                       BigInt(kTokenChainId), key->secret.view());
  if (!signedTx) return logged("SignTx err :", signedTx.error());
  // 65 bytes are r and s of 32 bytes each and one recovery byte.
  if (eth::ParseEthSignature(*signedTx).size() != 65)
    return logged("ParseEthSignature err :", Error("the signature is not 65 bytes"));
  // The RLP encoder cannot fail, so there is no "EncodeToBytes err :" case.
  std::string raw = eth::encodePrefixedHex(eth::encodeRlp(*signedTx));
  // The check reads the encoded text, the same one that is returned, so it covers the encoding as
  // well as the signature.
  if (!eth::VerifyEthSign(raw))
    return logged("VerifyEthSign err :", Error("the signature of the transaction does not verify"));
  // A signature that verifies does not yet say whose it is, so the recovered address is compared
  // with the sender.
  const auto signer = eth::recoverSender(*signedTx);
  if (!signer || *signer != sender)
    return Error("the signed transaction does not recover the sender");
  return raw;
}

boost::asio::awaitable<Result<std::string>> SignErc20Transaction(
    const node::QelClient& client, std::string_view from, std::string_view to,
    std::string_view contract, const crypto::SecretText& keyText, const BigInt& amount,
    std::uint64_t nonce) {
  // The key text is read only here, before the call to the node.
  auto raw = signTokenTransfer(from, to, contract, keyText.str(), amount, nonce);
  if (!raw) co_return raw.error();
  auto reply = co_await client.SendEthSignedRawTransaction(
      node::ethSignedTransactionRequest(from, std::move(raw).value()));
  if (!reply) co_return logged("SendEthSignedRawTransaction err :", reply.error());
  co_return reply->hash();
}

}  // namespace qel::api::wallet
