/*
 * Supports transfers signed outside the service: one part builds the unsigned transaction and the
 * hash to sign, the other sends the signed one to the node. Building needs no node call, so the
 * caller must supply the nonce. Sending the same signed transfer again can still answer with its
 * hash, because a nonce refusal is followed by a lookup.
 */
#include "api/wallet/native_presigned.hpp"

#include <charconv>

#include "api/wallet/native_transfer.hpp"
#include "api/wallet/resubmission.hpp"
#include "chain/address.hpp"
#include "chain/byte_source.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "node/conversions.hpp"

namespace qel::api::wallet {
namespace {

Result<chain::Address> parsedAddress(std::string_view text, std::string_view name) {
  auto address = chain::NewAddrFromString(text);
  if (!address) return Error(std::string(name) + " is not an address");
  return address;
}

}  // namespace

void writeJson(JsonWriter& w, const UnsignedNativeTransfer& built) {
  w.beginObject();
  writeMember(w, "tx", built.tx);
  writeMember(w, "signHash", built.signHash);
  writeMember(w, "sigType", static_cast<int>(built.sigType));
  w.endObject();
}

Result<std::uint64_t> requiredNonce(std::string_view text) {
  if (text.empty()) return Error("nonce is missing");
  std::uint64_t nonce = 0;
  // "12a" fails because the end is not reached, "-1" because an unsigned number takes no sign, and
  // 18446744073709551616 because it is out of range.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), nonce);
  if (failure != std::errc() || end != text.data() + text.size() || text.front() == '+')
    return Error("nonce is not a whole number from 0 to 18446744073709551615");
  return nonce;
}

Result<UnsignedNativeTransfer> buildNativeTransfer(std::string_view from, std::string_view to,
                                                   std::uint64_t amount, std::uint64_t nonce) {
  // The parsed addresses are dropped: these two steps only check the texts, and nativeTransaction
  // receives the texts themselves.
  QEL_TRY(parsedAddress(from, "fromAddr"));
  QEL_TRY(parsedAddress(to, "toAddr"));
  const chain::Transaction tx = nativeTransaction(from, to, amount, nonce);
  return UnsignedNativeTransfer{crypto::toHex(tx.Serialize()), crypto::toHex(tx.SignHash()),
                                addressSignType(from)};
}

// Both parameters are references used after a suspension, so the caller must keep them alive until
// the coroutine ends.
boost::asio::awaitable<Result<std::string>> SubmitQelTx(const node::QelClient& client,
                                                        const chain::SignedTransaction& transfer) {
  auto from = transfer.From.String();
  if (!from) co_return Error("tx From has no text: " + from.error().text());
  auto to = transfer.To.String();
  if (!to) co_return Error("tx To has no text: " + to.error().text());
  auto reply = co_await client.SendTransaction(
      node::transactionRequest(*from, *to, transfer, transfer.Signature.Serialize()));
  if (reply) co_return reply->hash();
  // Only a nonce refusal can mean that the node already holds this transfer; other errors go back
  // at once.
  if (!refusedForNonce(reply.error())) co_return reply.error();
  auto held = co_await heldTransaction(client, transfer.HashToString());
  // The lookup is by hash, but success also needs the signed part to be equal. If the lookup fails
  // or differs, the caller gets the node's first refusal, not the lookup's error.
  if (held && static_cast<const chain::SignedTransaction&>(*held) == transfer)
    co_return held->HashToString();
  co_return reply.error();
}

}  // namespace qel::api::wallet
