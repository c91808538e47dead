#pragma once
// The ERC-20 token transfer: an Ethereum legacy transaction calling the
// token contract's transfer(address,uint256), signed under EIP-155 for the
// chain id 2559, checked, and handed to the node as raw "0x" hex with
// SendEthSignedRawTransaction.
//
// What the handler does before SignErc20Transaction: the amount in base
// units (tokenTransferUnits), the key text without "0x" (api/wallet/transfer_input.hpp),
// both address texts through tokenAddressText, the nonce's 64 bits as
// unsigned.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "api/amount/decimal.hpp"
#include "api/wallet/transfer_constants.hpp"
#include "common/result.hpp"
#include "crypto/wipe.hpp"
#include "eth/address.hpp"
#include "eth/transaction.hpp"
#include "node/qel_client.hpp"

namespace qel::api::wallet {

// The amount text in base units of a token with `dec` decimals, refused
// unless it is a decimal number of 0 to 2^256 - 1 units: "token decimals
// are negative", "amount is not a decimal number", "amount is negative",
// "amount is out of range". A fraction of a unit is dropped.
Result<BigInt> tokenTransferUnits(std::string_view amount, std::int64_t dec);

// A text that begins with "Qel0" has every "Qel0" replaced by "0x"; any
// other text stays as it is.
std::string tokenAddressText(std::string_view text);

// The legacy transaction before signing: the nonce, gas price and gas
// limit 21000, to the contract, value 0, the transfer call data.
eth::Transaction tokenTransaction(const eth::EvmAddress& to, const eth::EvmAddress& contract,
                                  const BigInt& amount, std::uint64_t nonce);

// Steps 1 to 8 of SignErc20Transaction without the node: the recipient and
// the contract, each exactly 20 bytes (strictEvmAddress: "toAddr is not a
// 20-byte address", "contract is not a 20-byte address"), the key
// (resetPriv), the sender check ("fromAddr does not belong to the private
// key"), the signature and its self-checks, each failure logged at error
// level with its label ("SignTx err :", "ParseEthSignature err :",
// "EncodeToBytes err :", "VerifyEthSign err :"). Then the signer recovered
// from the EIP-155 signing hash must be the sender ("the signed transaction
// does not recover the sender"). Gives the raw text "0x" + RLP hex.
Result<std::string> signTokenTransfer(std::string_view from, std::string_view to,
                                      std::string_view contract, std::string_view keyText,
                                      const BigInt& amount, std::uint64_t nonce);

// signTokenTransfer, then req_eth_sign_transaction (ethFrom the sender text
// as given, ethData the raw text) to SendEthSignedRawTransaction; the
// reply's hash. A call error is logged "SendEthSignedRawTransaction err :".
// The texts must live until the call has ended (co_await it at once).
boost::asio::awaitable<Result<std::string>> SignErc20Transaction(
    const node::QelClient& client, std::string_view from, std::string_view to,
    std::string_view contract, const crypto::SecretText& keyText, const BigInt& amount,
    std::uint64_t nonce);

}  // namespace qel::api::wallet
