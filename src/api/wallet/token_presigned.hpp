#pragma once
// The token transfer signed elsewhere: the service builds the unsigned
// EIP-155 legacy transaction of the ERC-20 transfer (what an Ethereum
// library signs for chain id 2559) and its Keccak-256 signing hash; any
// Ethereum signer signs it; the service checks the signed transaction
// (legacy, chain id 2559, a low-S signature that recovers a sender) and
// sends it as SignErc20Transaction does, with the recovered sender.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/amount/decimal.hpp"
#include "api/json/encode.hpp"
#include "api/wallet/presigned_readers.hpp"
#include "common/result.hpp"
#include "eth/address.hpp"
#include "eth/transaction.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// What the build route answers, both as "0x" and lower-case hex.
struct UnsignedTokenTransfer {
  std::string tx;        // RLP of nonce, gas price, gas limit, to, value, data, 2559, 0, 0
  std::string signHash;  // its Keccak-256
};

// {"tx", "signHash"}, in that order.
void writeJson(JsonWriter& w, const UnsignedTokenTransfer& built);

// The transfer SendTransactionToken would sign: the same strict address
// rules for sender, recipient and contract (texts already through
// tokenAddressText). Errors "fromAddr is not a 20-byte address" and those
// of the recipient and contract.
Result<UnsignedTokenTransfer> buildTokenTransfer(std::string_view from, std::string_view to,
                                                 std::string_view contract, const BigInt& amount,
                                                 std::uint64_t nonce);

// Sends it with SendEthSignedRawTransaction (ethFrom the recovered sender);
// the reply's hash. When the node refuses it for its nonce and already
// holds this very transaction, the first submission's hash is the answer.
boost::asio::awaitable<Result<std::string>> SubmitTokenTx(const node::QelClient& client,
                                                          const PresignedTokenTransfer& transfer);

}  // namespace qel::api::wallet
