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
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// A tx or sign text longer than this is refused unread: a native transfer
// with empty Input and its signature take a few hundred hex digits.
inline constexpr std::size_t kMaxPresignedHex = 2048;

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

// A transfer as the build route made it, with the sender's signature over
// its SignHash, checked: tx decodes to one Transaction of Type 0 with empty
// Input and the gas of SendTransactionQel, sign to one Signature, and the
// signature verifies against From. Each malformed input gets its own error.
Result<chain::SignedTransaction> presignedNativeTransfer(std::string_view txHex,
                                                         std::string_view signHex);

// Sends a checked transfer with SendTransaction; the reply's Hash. When the
// node refuses it for its nonce and already holds this very transaction,
// the first submission went through: its hash is the answer.
boost::asio::awaitable<Result<std::string>> SubmitQelTx(const node::QelClient& client,
                                                        const chain::SignedTransaction& transfer);

}  // namespace qel::api::wallet
