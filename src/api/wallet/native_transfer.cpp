/*
 * Turns a transfer's amount, address and key texts into a signed native transaction and hands it
 * to the node. SendQelTx builds the transaction once, has createSign sign and check it, and sends
 * it only when both succeed. The sender's text picks the signature scheme, while the From parsed
 * from that same text is what the signature is checked against.
 */
#include "api/wallet/native_transfer.hpp"

#include <limits>

#include "api/amount/amount.hpp"
#include "api/log/log.hpp"
#include "api/log/plain_line.hpp"
#include "api/wallet/transfer_input.hpp"
#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {
namespace {

// With 11 decimals an amount of "1.5" is 150000000000 units.
constexpr std::int64_t kNativeDecimals = 11;

chain::Address parsedOrUndef(std::string_view text) {
  auto address = chain::NewAddrFromString(text);
  return address ? std::move(address).value() : chain::Undef;
}

}  // namespace

Result<std::uint64_t> nativeTransferUnits(std::string_view amount) {
  auto units = parseAmountUnits(amount, kNativeDecimals);
  if (!units) return units.error();
  // Both bounds are tested on the wide number, before the conversion to 64 bits that could not
  // hold a value outside them: 18446744073709551615 passes, one more is refused.
  if (*units < 0) return Error("amount is negative");
  if (*units > std::numeric_limits<std::uint64_t>::max()) return Error("amount is out of range");
  return units->convert_to<std::uint64_t>();
}

std::string nativeAddressText(std::string_view text) {
  return rewriteIfPrefixed(text, "0x", "Qel0");
}

std::uint8_t addressSignType(std::string_view address) {
  // After nativeAddressText "0xab" reads "Qel0ab", whose fourth character is '0', so secp256k1 is
  // chosen. The length test comes first so that a short text is not indexed past its end.
  return address.size() >= 4 && address[3] == '0' ? chain::SigTypeSecp256k1 : chain::SigTypeED25519;
}

crypto::SecretBytes nativeKeyBytes(std::string_view keyText) {
  // Length alone decides, the characters are not looked at: 64 hex digits are read as hex, 71 to
  // 128 characters go to Decode, and 129 give an empty key.
  if (keyText.size() < kBase58KeyFrom) return crypto::secretLeadingHexBytes(keyText);
  if (keyText.size() > kMaxBase58KeyText) return crypto::SecretBytes();
  return crypto::SecretBytes(chain::Decode(keyText));
}

chain::Transaction nativeTransaction(std::string_view from, std::string_view to,
                                     std::uint64_t amount, std::uint64_t nonce) {
  chain::Transaction transaction;
  // Version, Type, the gas fields and the untouched Input must agree with builtShape in
  // presigned_readers.cpp, which refuses any other values in a transfer signed elsewhere.
  transaction.Version = 0;
  transaction.Type = 0;
  transaction.From = parsedOrUndef(from);
  transaction.To = parsedOrUndef(to);
  transaction.Amount = amount;
  transaction.Nonce = nonce;
  transaction.GasLimit = kNativeGas;
  transaction.GasFeeCap = kNativeGas;
  transaction.GasPrice = kNativeGas;
  return transaction;
}

Result<Bytes> createSign(std::string_view from, const chain::Transaction& transaction,
                         std::string_view keyText) {
  const crypto::SecretBytes key = nativeKeyBytes(keyText);
  const Hash32 signHash = transaction.SignHash();
  auto signature = chain::Sign(addressSignType(from), key.view(), signHash);
  if (!signature) {
    printPlainLine(withValue("err1 =", signature.error().text()));
    return signature.error();
  }
  // A valid key of another account signs without an error too; this check stops it, because its
  // signature does not verify against From.
  if (Status check = chain::Verify(*signature, transaction.From.raw(), signHash); !check) {
    printPlainLine(withValue("err2=", check.error().text()));
    return check.error();
  }
  return signature->Serialize();
}

boost::asio::awaitable<Result<std::string>> SendQelTx(const node::QelClient& client,
                                                      std::string_view from, std::string_view to,
                                                      const crypto::SecretText& keyText,
                                                      std::uint64_t amount, std::uint64_t nonce) {
  // One transaction: the one signed is the one sent.
  const chain::Transaction transaction = nativeTransaction(from, to, amount, nonce);
  auto sign = createSign(from, transaction, keyText.str());
  if (!sign) {
    printPlainLine(withValue("签名错误=", sign.error().text()));
    co_return sign.error();
  }
  auto reply =
      co_await client.SendTransaction(node::transactionRequest(from, to, transaction, *sign));
  if (!reply) co_return reply.error();
  co_return reply->hash();
}

}  // namespace qel::api::wallet
