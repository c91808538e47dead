/*
 * Answers each wallet request by reading its parameters, running one wallet operation and writing
 * one envelope. The queries and lookups use qelClient_ and the two SendTransaction handlers use
 * transferClient_; both clients record into nodeCalls_, from which completeReply fills in the rest
 * of the reply. Handlers that take an amount convert it before any other work, so a bad amount is
 * answered without a node call.
 */
#include "api/handlers/user_controller.hpp"

#include <cstdint>
#include <string>

#include "api/handlers/envelope.hpp"
#include "api/handlers/node_error.hpp"
#include "api/wallet/account_queries.hpp"
#include "api/wallet/native_presigned.hpp"
#include "api/wallet/native_transfer.hpp"
#include "api/wallet/token_presigned.hpp"
#include "api/wallet/token_transfer.hpp"
#include "api/wallet/transfer_input.hpp"
#include "api/wallet/tx_lookup.hpp"
#include "crypto/wipe.hpp"

namespace qel::api {
namespace {

// The transfers' reply: the node's hash, or the error's text.
void replyTransfer(Controller& controller, const Result<std::string>& hash) {
  // Only the presence of a value decides between the two envelopes; the text of the hash is not
  // looked at.
  if (hash)
    TxObjectResponse(controller, *hash);
  else
    ErrResponse(controller, hash.error().text());
}

// The build routes' reply: the unsigned transaction, or the error's text.
template <class Built>
void replyBuilt(Controller& controller, const Result<Built>& built) {
  // Built is the builder's own result type, native or token, and must have a JSON form that the
  // envelope writer can find.
  if (built)
    TxObjectResponse(controller, *built);
  else
    ErrResponse(controller, built.error().text());
}

}  // namespace

// A node answer of n bytes takes about this many times n while it is read
// and turned into a reply: the bytes as they came, the message parsed from
// them, and what the handler decodes from that.
constexpr std::size_t kAnswerWorkingFactor = 4;

// Works from what nodeCalls_ holds at this moment, so a handler must await all its node calls
// before it replies; a failure noted later would miss the header and the label.
void UserController::completeReply(HttpReply& reply) {
  markNodeError(reply, nodeCalls_);
  // An estimate, not a measurement: 1000000 answer bytes are put down as 4000000.
  reply.workingBytes = kAnswerWorkingFactor * nodeCalls_.answerBytes();
}

boost::asio::awaitable<void> UserController::GetBalance() {
  const std::string address = getString("address");
  const Decimal balance = co_await wallet::GetUseBalance(qelClient_, address);
  // Sent as a JSON string, so a reader that keeps numbers as doubles loses no digits. The success
  // envelope is used even when the node call failed; the failure then shows in the header that
  // completeReply adds.
  TxObjectResponse(*this, balance.toString());
}

boost::asio::awaitable<void> UserController::GetTokenBalance() {
  const std::string address = getString("address");
  const std::string contract = getString("contract");
  const std::int64_t dec = getInt64("dec");
  const Decimal balance = co_await wallet::GetToken2Balance(qelClient_, address, contract, dec);
  TxObjectResponse(*this, balance.toString());
}

boost::asio::awaitable<void> UserController::GetNonce() {
  const std::string address = getString("address");
  TxObjectResponse(*this, co_await wallet::GetNonce(qelClient_, address));
}

boost::asio::awaitable<void> UserController::SendTransactionQel() {
  const std::string fromAddr = getString("fromAddr");
  const std::string toAddr = getString("toAddr");
  crypto::SecretText pri(getString("pri"));
  const std::string amount = getString("amount");
  const auto nonce = static_cast<std::uint64_t>(getInt64("nonce"));

  const auto units = wallet::nativeTransferUnits(amount);
  // The one reply has been given at this point, so the handler has to end here; going on would
  // read units that are not there and reply a second time.
  if (!units) {
    ErrResponse(*this, units.error().text());
    co_return;
  }
  // Changes pri in place, so it has to come before the key is handed to SendQelTx.
  wallet::dropKeyPrefixes(pri);
  const std::string from = wallet::nativeAddressText(fromAddr);
  const std::string to = wallet::nativeAddressText(toAddr);
  replyTransfer(*this, co_await wallet::SendQelTx(transferClient_, from, to, pri, *units, nonce));
}

boost::asio::awaitable<void> UserController::SendTransactionToken() {
  const std::string fromAddr = getString("fromAddr");
  const std::string toAddr = getString("toAddr");
  crypto::SecretText pri(getString("pri"));
  const std::string amount = getString("amount");
  const std::string contract = getString("contract");
  const auto nonce = static_cast<std::uint64_t>(getInt64("nonce"));
  const std::int64_t dec = getInt64("dec");

  // Unlike the native transfer, whose unit is fixed, the scale comes from the request's dec, so
  // both values are needed to get the count.
  const auto units = wallet::tokenTransferUnits(amount, dec);
  if (!units) {
    ErrResponse(*this, units.error().text());
    co_return;
  }
  wallet::dropKeyPrefixes(pri);
  // Both addresses are brought to the token form here, while contract is passed on exactly as it
  // was received.
  const std::string from = wallet::tokenAddressText(fromAddr);
  const std::string to = wallet::tokenAddressText(toAddr);
  replyTransfer(*this, co_await wallet::SignErc20Transaction(transferClient_, from, to, contract,
                                                             pri, *units, nonce));
}

boost::asio::awaitable<void> UserController::GetTxByBlock() {
  // The cast keeps the bits, so blockNum -1 asks for block 18446744073709551615.
  const auto blockNum = static_cast<std::uint64_t>(getInt64("blockNum"));
  const auto records = co_await wallet::GetTxByBlock(qelClient_, blockNum);
  // Three outcomes: a failed lookup gives the failure envelope with an empty object, a block
  // without records gives success with null data, and anything else gives success with the list.
  if (!records)
    ErrResponse(*this, JsonEmptyObject{});  // the error object shows no members
  else if (records->empty())
    TxObjectResponse(*this, nullptr);
  else
    TxObjectResponse(*this, *records);
}

boost::asio::awaitable<void> UserController::GetTxByHash() {
  const std::string hash = getString("hash");
  const auto record = co_await wallet::GetTxByHash(qelClient_, hash);
  // Two outcomes here, where the block listing has three: there is no success with null data.
  if (!record)
    ErrResponse(*this, JsonEmptyObject{});  // the error object shows no members
  else
    TxObjectResponse(*this, *record);
}

boost::asio::awaitable<void> UserController::GetMaxBlock() {
  TxObjectResponse(*this, co_await wallet::GetMaxBlock(qelClient_));
}

// The four routes below never read "pri": a key sent to them stays unread.

boost::asio::awaitable<void> UserController::BuildTransactionQel() {
  const std::string fromAddr = getString("fromAddr");
  const std::string toAddr = getString("toAddr");
  const std::string amount = getString("amount");
  // Kept as text, unlike in SendTransactionQel, because requiredNonce can refuse a text with an
  // error, whereas getInt64 yields a number in every case.
  const std::string nonceText = getString("nonce");

  const auto units = wallet::nativeTransferUnits(amount);
  // The void call runs before the coroutine ends, so this replies and leaves in one statement.
  if (!units) co_return ErrResponse(*this, units.error().text());
  const auto nonce = wallet::requiredNonce(nonceText);
  if (!nonce) co_return ErrResponse(*this, nonce.error().text());
  // Nothing is awaited: building asks the node nothing, so nodeCalls_ stays empty and the reply
  // carries no node error.
  replyBuilt(*this, wallet::buildNativeTransfer(wallet::nativeAddressText(fromAddr),
                                                wallet::nativeAddressText(toAddr), *units, *nonce));
}

boost::asio::awaitable<void> UserController::SubmitTransactionQel() {
  const std::string tx = getString("tx");
  const std::string sign = getString("sign");

  // The transaction and its signature are examined together before the node is involved; a pair
  // that is refused is answered with the reason and not sent.
  const auto transfer = wallet::presignedNativeTransfer(tx, sign);
  if (!transfer) co_return ErrResponse(*this, transfer.error().text());
  replyTransfer(*this, co_await wallet::SubmitQelTx(qelClient_, *transfer));
}

boost::asio::awaitable<void> UserController::BuildTransactionToken() {
  const std::string fromAddr = getString("fromAddr");
  const std::string toAddr = getString("toAddr");
  const std::string amount = getString("amount");
  const std::string contract = getString("contract");
  const std::string nonceText = getString("nonce");
  const std::int64_t dec = getInt64("dec");

  // Checked ahead of the nonce, so a request with both wrong is told about the amount.
  const auto units = wallet::tokenTransferUnits(amount, dec);
  if (!units) co_return ErrResponse(*this, units.error().text());
  const auto nonce = wallet::requiredNonce(nonceText);
  if (!nonce) co_return ErrResponse(*this, nonce.error().text());
  replyBuilt(*this, wallet::buildTokenTransfer(wallet::tokenAddressText(fromAddr),
                                               wallet::tokenAddressText(toAddr), contract, *units,
                                               *nonce));
}

boost::asio::awaitable<void> UserController::SubmitTransactionToken() {
  // One text carries the whole signed transaction, where the native route takes tx and sign
  // separately.
  const std::string raw = getString("raw");

  const auto transfer = wallet::presignedTokenTransfer(raw);
  if (!transfer) co_return ErrResponse(*this, transfer.error().text());
  replyTransfer(*this, co_await wallet::SubmitTokenTx(qelClient_, *transfer));
}

}  // namespace qel::api
