/*
 * Builds the unsigned token transaction for an outside signer and submits the signed one. The
 * build side holds no key and encodes and hashes the transaction with the same chain id. The
 * submit side sends the raw text and, only when refused for the nonce, looks the transaction up by
 * its Ethereum hash to learn whether an earlier submission got in.
 */
#include "api/wallet/token_presigned.hpp"

#include <algorithm>

#include "api/wallet/resubmission.hpp"
#include "api/wallet/token_transfer.hpp"
#include "api/wallet/transfer_input.hpp"
#include "crypto/hex.hpp"
#include "eth/evm_contract.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {
namespace {

Result<eth::EvmAddress> strictParameter(std::string_view text, std::string_view name) {
  const auto address = strictEvmAddress(text);
  if (!address) return Error(std::string(name) + " is not a 20-byte address");
  return *address;
}

std::string lowerCase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The node holds this raw transaction when the record's EVM payload carries it.
bool carries(const chain::FinishedTransaction& record, std::string_view raw) {
  auto payload = eth::DecodeEvmData(record.Input);
  // presignedTokenTransfer re-encoded raw as lower-case hex, so only the payload's text needs
  // lowering for letter case not to matter. A record whose Input does not decode counts as not
  // carrying it.
  return payload && lowerCase(payload->EthData) == raw;
}

}  // namespace

void writeJson(JsonWriter& w, const UnsignedTokenTransfer& built) {
  w.beginObject();
  writeMember(w, "tx", built.tx);
  writeMember(w, "signHash", built.signHash);
  w.endObject();
}

Result<UnsignedTokenTransfer> buildTokenTransfer(std::string_view from, std::string_view to,
                                                 std::string_view contract, const BigInt& amount,
                                                 std::uint64_t nonce) {
  // The sender is checked but goes nowhere else: a legacy Ethereum transaction has no from field,
  // and whoever signs it is the sender.
  QEL_TRY(strictParameter(from, "fromAddr"));
  auto recipient = strictParameter(to, "toAddr");
  if (!recipient) return recipient.error();
  auto token = strictParameter(contract, "contract");
  if (!token) return token.error();
  const eth::Transaction tx = tokenTransaction(*recipient, *token, amount, nonce);
  const BigInt chainId(kTokenChainId);
  return UnsignedTokenTransfer{eth::encodePrefixedHex(eth::encodeForSigning(tx, chainId)),
                               eth::encodePrefixedHex(eth::signingHash(tx, chainId))};
}

boost::asio::awaitable<Result<std::string>> SubmitTokenTx(const node::QelClient& client,
                                                          const PresignedTokenTransfer& transfer) {
  const std::string ethFrom = eth::encodePrefixedHex(transfer.sender);
  auto reply = co_await client.SendEthSignedRawTransaction(
      node::ethSignedTransactionRequest(ethFrom, transfer.raw));
  if (reply) co_return reply->hash();
  // Other errors go back at once, without a lookup.
  if (!refusedForNonce(reply.error())) co_return reply.error();
  const std::string ethHash = eth::encodePrefixedHex(eth::transactionHash(transfer.tx));
  auto held = co_await heldTransaction(client, ethHash);
  // The answer is the record's own hash, not the Ethereum hash it was found by. When nothing is
  // held, or the record carries something else, the node's first refusal is returned.
  if (held && carries(*held, transfer.raw)) co_return held->HashToString();
  co_return reply.error();
}

}  // namespace qel::api::wallet
