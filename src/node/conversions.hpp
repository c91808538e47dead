#pragma once
// Conversions between the node protocol's messages and the chain's records,
// shared by the service (client side) and the development node (server
// side). Address texts are those of the current network (chain/network.hpp).
// Every text a request builder takes goes to the node exactly as given.

#include <cstdint>
#include <string>
#include <string_view>

#include "chain/block.hpp"
#include "chain/signature.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "message.pb.h"

namespace qel::node {

// The account queries: address (1) of GetAvailableBalance and of
// GetAddressNonceAt; the contract call of CallSmartContract with origin,
// contractaddress and inputcode, value left empty.
::message::req_getAvailableBalance availableBalanceRequest(std::string_view address);
::message::req_nonce nonceRequest(std::string_view address);
::message::req_call_contract contractCallRequest(std::string_view origin, std::string_view contract,
                                                 std::string inputCode);

// The token transfer: ethFrom the sender text, ethData the signed raw
// transaction ("0x" and its RLP hex), qelFrom and msgHash left empty.
::message::req_eth_sign_transaction ethSignedTransactionRequest(std::string_view ethFrom,
                                                                std::string ethData);

// The lookups: by transaction hash text, by block height.
::message::req_tx_by_hash txByHashRequest(std::string_view hash);
::message::req_block_by_number blockByNumberRequest(std::uint64_t height);

// The native transfer request: From and To the texts exactly as given (the
// node parses them itself), Amount, Nonce, GasLimit, GasFeeCap, GasPrice and
// Input from the transaction, Sign the signature's Serialize bytes.
::message::req_transaction transactionRequest(std::string_view fromText, std::string_view toText,
                                              const chain::Transaction& transaction, ByteView sign);

// The Transaction a request stands for: Version 0, Type 0, From and To
// parsed with NewAddrFromString (its error is returned unchanged), the
// numbers and Input as sent. An Input longer than chain::kMaxInputLength is
// refused with "t.Input: byte array too large (<n>)", as the record reader
// would refuse it.
Result<chain::Transaction> transactionFromRequest(const ::message::req_transaction& request);

// transactionFromRequest and the Signature read from Sign (its reader's
// errors unchanged; bytes after the signature: "extra bytes after
// signature").
Result<chain::SignedTransaction> signedTransactionFromRequest(
    const ::message::req_transaction& request);

// `resp_tx_by_hash` carries the CBOR of one FinishedTransaction in data (2).
::message::resp_tx_by_hash txByHashResponse(const chain::FinishedTransaction& transaction);
Result<chain::FinishedTransaction> finishedTransactionFromResponse(
    const ::message::resp_tx_by_hash& response);

// `resp_block` carries the CBOR of one Block in data (3).
::message::resp_block blockResponse(const chain::Block& block);
Result<chain::Block> blockFromResponse(const ::message::resp_block& response);

}  // namespace qel::node
