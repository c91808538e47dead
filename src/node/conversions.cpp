/*
 * Builds the protobuf requests sent to a node and turns messages back into chain records, for both
 * ends of the protocol. The request builders only copy values into fields and cannot fail, so bad
 * text shows up at the receiver. The readers return a Result, because they parse addresses, a
 * signature or serialized records out of what arrived. Binary data crosses this boundary as
 * std::string, the type of the protobuf fields, and asText and asByteString convert between the
 * two forms without changing a byte.
 */
#include "node/conversions.hpp"

#include <string>
#include <utility>

#include "chain/address.hpp"
#include "chain/byte_source.hpp"

namespace qel::node {
namespace {

// The size is passed along with the pointer, so zero bytes inside the data survive; reading up to
// a terminator would cut the value at the first one.
std::string asText(ByteView bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The view only borrows the text, so the bytes are copied into a container that can outlive the
// message.
Bytes asByteString(const std::string& text) {
  const ByteView view = asBytes(text);
  return Bytes(view.begin(), view.end());
}

// A request whose only field is the account's address text.
template <class Request>
Request addressRequest(std::string_view address) {
  Request request;
  request.set_address(std::string(address));
  return request;
}

}  // namespace

::message::req_getAvailableBalance availableBalanceRequest(std::string_view address) {
  return addressRequest<::message::req_getAvailableBalance>(address);
}

::message::req_nonce nonceRequest(std::string_view address) {
  return addressRequest<::message::req_nonce>(address);
}

::message::req_call_contract contractCallRequest(std::string_view origin, std::string_view contract,
                                                 std::string inputCode) {
  ::message::req_call_contract request;
  // Taken by value and moved, so a caller that gives up its string hands over long input code
  // without a copy.
  request.set_inputcode(std::move(inputCode));
  request.set_origin(std::string(origin));
  request.set_contractaddress(std::string(contract));
  return request;
}

::message::req_eth_sign_transaction ethSignedTransactionRequest(std::string_view ethFrom,
                                                                std::string ethData) {
  ::message::req_eth_sign_transaction request;
  request.set_ethfrom(std::string(ethFrom));
  request.set_ethdata(std::move(ethData));
  return request;
}

::message::req_tx_by_hash txByHashRequest(std::string_view hash) {
  ::message::req_tx_by_hash request;
  request.set_hash(std::string(hash));
  return request;
}

::message::req_block_by_number blockByNumberRequest(std::uint64_t height) {
  ::message::req_block_by_number request;
  request.set_height(height);
  return request;
}

::message::req_transaction transactionRequest(std::string_view fromText, std::string_view toText,
                                              const chain::Transaction& transaction,
                                              ByteView sign) {
  ::message::req_transaction request;
  // The two texts come from the caller, not from transaction.From and transaction.To, which are
  // not read here. Version and Type are not sent either; transactionFromRequest sets both to 0.
  request.set_from(std::string(fromText));
  request.set_to(std::string(toText));
  request.set_amount(transaction.Amount);
  request.set_nonce(transaction.Nonce);
  request.set_sign(asText(sign));
  request.set_gaslimit(transaction.GasLimit);
  request.set_gasfeecap(transaction.GasFeeCap);
  request.set_gasprice(transaction.GasPrice);
  request.set_input(asText(transaction.Input));
  return request;
}

Result<chain::Transaction> transactionFromRequest(const ::message::req_transaction& request) {
  // Checked before the addresses are parsed and before the input is copied, so an oversized
  // request costs little. An input of exactly kMaxInputLength bytes still passes.
  if (request.input().size() > chain::kMaxInputLength) {
    return Error("t.Input: byte array too large (" + std::to_string(request.input().size()) + ")");
  }
  // From is parsed before To, so when both are bad the caller sees the error about From.
  auto from = chain::NewAddrFromString(request.from());
  if (!from) return from.error();
  auto to = chain::NewAddrFromString(request.to());
  if (!to) return to.error();
  chain::Transaction transaction;
  transaction.Version = 0;
  transaction.Type = 0;
  transaction.From = std::move(*from);
  transaction.To = std::move(*to);
  transaction.Amount = request.amount();
  transaction.Nonce = request.nonce();
  transaction.GasLimit = request.gaslimit();
  transaction.GasFeeCap = request.gasfeecap();
  transaction.GasPrice = request.gasprice();
  transaction.Input = asByteString(request.input());
  return transaction;
}

// The order decides which error is reported: a bad input or address is returned before the
// signature bytes are looked at.
Result<chain::SignedTransaction> signedTransactionFromRequest(
    const ::message::req_transaction& request) {
  auto transaction = transactionFromRequest(request);
  if (!transaction) return transaction.error();
  chain::SignedTransaction signedTransaction;
  // Assigns only the base part of the signed record; Signature is filled separately below.
  static_cast<chain::Transaction&>(signedTransaction) = std::move(*transaction);
  // The source reads from the request's own sign field, which outlives it here.
  chain::ByteSource source(asBytes(request.sign()));
  QEL_TRY(signedTransaction.Signature.UnmarshalCBOR(source));
  // The signature must use up the whole field: a well-formed one followed by a single further byte
  // is refused.
  if (!source.empty()) return Error("extra bytes after signature");
  return signedTransaction;
}

::message::resp_tx_by_hash txByHashResponse(const chain::FinishedTransaction& transaction) {
  ::message::resp_tx_by_hash response;
  response.set_data(asText(transaction.Serialize()));
  return response;
}

// The bytes are read straight from the response, and a failure to decode them comes back as the
// Result's error.
Result<chain::FinishedTransaction> finishedTransactionFromResponse(
    const ::message::resp_tx_by_hash& response) {
  return chain::DeserializeFinishedTransaction(asBytes(response.data()));
}

::message::resp_block blockResponse(const chain::Block& block) {
  ::message::resp_block response;
  response.set_data(asText(block.Serialize()));
  return response;
}

Result<chain::Block> blockFromResponse(const ::message::resp_block& response) {
  return chain::Deserialize(asBytes(response.data()));
}

}  // namespace qel::node
