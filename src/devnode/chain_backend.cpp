/*
 * Answers the node's rpcs from the ledger. Methods turn the request's texts into typed values, ask
 * the ledger and fill the response; a text that does not parse ends as an invalid argument before
 * the ledger is asked. withAccount and withRecord hold the path that the lookups share, and
 * refusal sorts the errors of the two methods that submit transactions.
 */
#include "devnode/chain_backend.hpp"

#include "chain/address.hpp"
#include "crypto/hex.hpp"
#include "devnode/account_text.hpp"
#include "devnode/native_check.hpp"
#include "devnode/rpc_status.hpp"
#include "eth/prefixed_hex.hpp"
#include "node/conversions.hpp"

namespace qel::devnode {
namespace {

// Only tests that the native parser takes the text; the parsed address is dropped. The field name
// goes into the message, as in "invalid address: To: ...", so that the caller sees which of the
// two was refused.
Status checkAddressText(std::string_view field, std::string_view text) {
  if (auto address = chain::NewAddrFromString(text); !address)
    return Error("invalid address: " + std::string(field) + ": " + address.error().text());
  return okStatus();
}

// Runs `answer` with the account a request's address text names.
template <class Answer>
grpc::Status withAccount(std::string_view text, Answer answer) {
  // The text may be in any form accountOfText knows, EVM or native. `answer` returns nothing and
  // runs only for a parsed account, so a lookup that can fail does not fit here.
  auto account = accountOfText(text);
  if (!account) return invalidArgument(account.error());
  answer(*account);
  return grpc::Status::OK;
}

// Puts the record `find` gives for a hash text into `data`.
template <class Find>
grpc::Status withRecord(std::string_view hashText, std::string_view what, Find find,
                        std::string* data) {
  auto hash = parseHashText(hashText);
  if (!hash) return invalidArgument(hash.error());
  std::optional<Bytes> record = find(*hash);
  // A malformed hash text is an invalid argument, while a well-formed hash without a record is not
  // found. The message shows the parsed hash, not the text the caller sent.
  if (!record) return notFound(std::string(what) + " not found: " + crypto::toHex(*hash));
  *data = fieldOf(*record);
  return grpc::Status::OK;
}

// A submission the state refuses, or one the node could not write down
// (UNAVAILABLE: it may well be taken once the disk has room again).
grpc::Status refusal(const Error& error) {
  // The start of the text is the only thing that marks a failed write, so ledger errors of that
  // kind must keep kNotWritten in front; otherwise the caller is told that the state refused the
  // transaction.
  if (error.text().starts_with(kNotWritten))
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, error.text());
  return failedPrecondition(error);
}

}  // namespace

grpc::Status ChainBackend::GetBalance(const ::message::req_balance& request,
                                      ::message::res_balance* response) {
  return withAccount(request.address(), [&](const chain::CommonAddress& account) {
    response->set_balance(ledger_.account(account).balance);
  });
}

// Reads the same ledger field as GetBalance; nothing is subtracted for transactions that wait.
grpc::Status ChainBackend::GetAvailableBalance(const ::message::req_getAvailableBalance& request,
                                               ::message::res_getAvailableBalance* response) {
  return withAccount(request.address(), [&](const chain::CommonAddress& account) {
    response->set_availablebalance(ledger_.account(account).balance);
  });
}

grpc::Status ChainBackend::GetAddressNonceAt(const ::message::req_nonce& request,
                                             ::message::respose_nonce* response) {
  return withAccount(request.address(), [&](const chain::CommonAddress& account) {
    response->set_nonce(ledger_.account(account).nonce);
  });
}

grpc::Status ChainBackend::GetMaxBlockHeight(const ::message::req_max_blockHeight&,
                                             ::message::res_max_blockHeight* response) {
  response->set_max_height(ledger_.height());
  return grpc::Status::OK;
}

// The order of the checks decides which error a caller sees when several things are wrong: From,
// To, input, signature, then the transfer itself. Nothing reaches the ledger until all of them
// pass.
grpc::Status ChainBackend::SendTransaction(const ::message::req_transaction& request,
                                           ::message::res_transaction* response) {
  if (auto from = checkAddressText("From", request.from()); !from)
    return invalidArgument(from.error());
  if (auto to = checkAddressText("To", request.to()); !to) return invalidArgument(to.error());
  if (!request.input().empty())
    return invalidArgument(Error("native transfer input must be empty"));
  auto tx = node::signedTransactionFromRequest(request);
  if (!tx) return invalidArgument(Error("invalid signature: " + tx.error().text()));
  // checkTransfer is given the transaction alone, so its errors count as bad arguments. Those that
  // depend on the state of the chain come from submitTransfer and go through refusal.
  if (auto checked = checkTransfer(*tx); !checked) return invalidArgument(checked.error());
  auto hash = ledger_.submitTransfer(*tx);
  if (!hash) return refusal(hash.error());
  response->set_hash(*hash);
  return grpc::Status::OK;
}

grpc::Status ChainBackend::SendEthSignedRawTransaction(
    const ::message::req_eth_sign_transaction& request,
    ::message::res_eth_sign_transaction* response) {
  auto call = checkEthTransaction(request.ethdata());
  if (!call) return invalidArgument(call.error());
  // The sender comes out of the checked transaction. The request's ethfrom is only tested against
  // it and is not passed on, so it cannot change the account the ledger acts for.
  if (auto from = checkEthFrom(request.ethfrom(), call->sender); !from)
    return invalidArgument(from.error());
  auto hash = ledger_.submitEthCall(*call);
  if (!hash) return refusal(hash.error());
  response->set_hash(*hash);
  return grpc::Status::OK;
}

// The contract may be named in any form accountOfText takes, while the call data has to be
// prefixed hex. A failed call is answered as a failed precondition directly, without the test for
// failed writes that submissions get.
grpc::Status ChainBackend::CallSmartContract(const ::message::req_call_contract& request,
                                             ::message::res_call_contract* response) {
  auto contract = accountOfText(request.contractaddress());
  if (!contract) return invalidArgument(contract.error());
  auto input = eth::decodePrefixedHex(request.inputcode());
  if (!input) return invalidArgument(Error("invalid call data: " + input.error().text()));
  auto result = ledger_.callContract(*contract, *input);
  if (!result) return failedPrecondition(result.error());
  response->set_result(crypto::toHex(*result));
  return grpc::Status::OK;
}

grpc::Status ChainBackend::GetTxByHash(const ::message::req_tx_by_hash& request,
                                       ::message::resp_tx_by_hash* response) {
  // withRecord writes through the pointer to the response's data field only once a record is
  // found, so a failed lookup leaves the field as it was.
  return withRecord(
      request.hash(), "transaction", [&](const Hash32& hash) { return ledger_.transaction(hash); },
      response->mutable_data());
}

grpc::Status ChainBackend::GetBlockByNum(const ::message::req_block_by_number& request,
                                         ::message::resp_block* response) {
  auto block = ledger_.blockAt(request.height());
  // The error gives both the number asked for and the present height, so a caller who asked past
  // the end of the chain can see how far it reaches.
  if (!block)
    return notFound("block " + std::to_string(request.height()) +
                    " not found: the chain height is " + std::to_string(ledger_.height()));
  response->set_data(fieldOf(*block));
  return grpc::Status::OK;
}

// Takes the same path as GetTxByHash, with the block lookup in place of the transaction lookup and
// "block" as the word in the not found message.
grpc::Status ChainBackend::GetBlockByHash(const ::message::req_block_by_hash& request,
                                          ::message::resp_block_date* response) {
  return withRecord(
      request.hash(), "block", [&](const Hash32& hash) { return ledger_.blockWithHash(hash); },
      response->mutable_data());
}

// A pure conversion that does not ask the ledger, so the account need not exist on the chain. An
// EVM text is accepted too and comes back in checksum case.
grpc::Status ChainBackend::GetETHAddress(const ::message::req_qel_address& request,
                                         ::message::res_eth_address* response) {
  return withAccount(request.qeladdress(), [&](const chain::CommonAddress& account) {
    response->set_ethaddress(eth::checksumAddress(account));
  });
}

// The reverse conversion, again without the ledger. A native text is accepted as well, and the
// answer is the protocol 0 text of the account it names.
grpc::Status ChainBackend::GetQELAddress(const ::message::req_eth_address& request,
                                         ::message::res_qel_address* response) {
  return withAccount(request.ethaddress(), [&](const chain::CommonAddress& account) {
    response->set_qeladdress(nativeTextOf(account));
  });
}

}  // namespace qel::devnode
