#pragma once
// The native transfer signed elsewhere: the service builds the unsigned
// Transaction and its sign hash (no key, no node call); the sender signs the
// hash where its key lives; the service checks the signature against the
// transaction's From and sends it as SendQelTx does.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/json/encode.hpp"
#include "api/wallet/presigned_readers.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// What the build route answers: the Transaction's Serialize bytes, its
// SignHash and the signature type its From needs, as lower-case hex.
struct UnsignedNativeTransfer {
  std::string tx;
  std::string signHash;
  std::uint8_t sigType = 0;
};

// {"tx", "signHash", "sigType"}, in that order.
void writeJson(JsonWriter& w, const UnsignedNativeTransfer& built);

// The nonce of a build route: a decimal number from 0 to
// 18446744073709551615, nothing else. Errors "nonce is missing", "nonce is
// not a whole number from 0 to 18446744073709551615".
Result<std::uint64_t> requiredNonce(std::string_view text);

// The transfer SendTransactionQel would sign for these values (address
// texts already through nativeAddressText). Errors "fromAddr is not an
// address", "toAddr is not an address".
Result<UnsignedNativeTransfer> buildNativeTransfer(std::string_view from, std::string_view to,
                                                   std::uint64_t amount, std::uint64_t nonce);

// Sends a checked transfer with SendTransaction; the reply's Hash. When the
// node refuses it for its nonce and already holds this very transaction,
// the first submission went through: its hash is the answer.
boost::asio::awaitable<Result<std::string>> SubmitQelTx(const node::QelClient& client,
                                                        const chain::SignedTransaction& transfer);

}  // namespace qel::api::wallet
