#pragma once
// The native Qel transfer: the chain's own Transaction, signed inside the
// service with the caller's key (secp256k1 or ed25519, by the sender's
// address), checked against the sender, and sent with SendTransaction.
//
// What the handler does before SendQelTx: the amount in units
// (nativeTransferUnits), the key text without "0x" (api/wallet/transfer_input.hpp), both
// address texts through nativeAddressText, the nonce's 64 bits as unsigned.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/wallet/transfer_constants.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "crypto/wipe.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// A key text of this length or more is base58, a shorter one hex.
inline constexpr std::size_t kBase58KeyFrom = 71;
// A base58 text longer than this cannot decode to a key of 32 or 64 bytes
// (88 characters at most), so it is not decoded: the key is empty and
// signing refuses it as it would the decoded bytes. Decoding work grows
// with the square of the length.
inline constexpr std::size_t kMaxBase58KeyText = 128;

// The amount text in units (11 decimals), refused unless it is a decimal
// number of 0 to 18446744073709551615 units: "amount is not a decimal
// number", "amount is negative", "amount is out of range". A fraction of a
// unit is dropped.
Result<std::uint64_t> nativeTransferUnits(std::string_view amount);

// A text that begins with "0x" has every "0x" replaced by "Qel0"; any
// other text stays as it is.
std::string nativeAddressText(std::string_view text);

// 0 when the fourth character is "0", otherwise 1 (shorter texts included).
std::uint8_t addressSignType(std::string_view address);

// The key bytes of a key text: below kBase58KeyFrom characters the lenient
// hex reading (api/wallet/transfer_input.hpp), from there on base58.
crypto::SecretBytes nativeKeyBytes(std::string_view keyText);

// The Transaction of a transfer: Version 0, Type 0, From and To parsed
// under the current network (Undef when they do not parse), gas 21000 x 3,
// empty Input.
chain::Transaction nativeTransaction(std::string_view from, std::string_view to,
                                     std::uint64_t amount, std::uint64_t nonce);

// Signs the transaction's SignHash with the scheme of the sender's text
// (addressSignType of `from`) and checks the signature against the
// transaction's From; gives the Signature's Serialize bytes. On failure
// writes "err1 =" (signing) or "err2=" (the check), a blank and the error
// text to standard output, and gives the error.
Result<Bytes> createSign(std::string_view from, const chain::Transaction& transaction,
                         std::string_view keyText);

// nativeTransaction, built once: createSign of it, then the same
// transaction as req_transaction to SendTransaction; the reply's Hash. A
// createSign failure also writes "签名错误=", a blank and its text to
// standard output, and nothing is sent. The texts must live until the call
// has ended (co_await it at once).
boost::asio::awaitable<Result<std::string>> SendQelTx(const node::QelClient& client,
                                                      std::string_view from, std::string_view to,
                                                      const crypto::SecretText& keyText,
                                                      std::uint64_t amount, std::uint64_t nonce);

}  // namespace qel::api::wallet
