#pragma once
// The chain library's checks of raw signed Ethereum transactions. Each
// failure writes one line to the structured logger Logger() with the field
// "error" holding the error text. Stateless; any thread.

#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/transaction.hpp"

namespace qel::eth {

// "0x" hex text of one RLP item holding a transaction (a list for legacy, a
// byte string holding type byte and payload for typed). Errors: the hex
// errors of decodePrefixedHex, logged as "hexutil Decode error"; then the
// RLP errors, logged as "DecodeBytes error"; both at error level.
Result<Transaction> DecodeEthData(std::string_view text);

// R and S, each big-endian left-padded to 32 bytes (written whole when
// longer), then the low 8 bits of (|V - 2*chainId - 8| mod 2^64) - 27.
// For EIP-155 legacy transactions that byte is the recovery id, and the
// result the 65 bytes [R, S, recovery id].
Bytes ParseEthSignature(const Transaction& tx);

// Recovers a key from the transaction's hash (of the signed transaction)
// and ParseEthSignature, then verifies R, S with that key and hash (false
// when S is above half the order). Logs "SendEthSignedTransaction
// decodeData error" (info) after a decoding failure, "get pub key error"
// (error) when no key recovers. The key is not compared with any address.
bool VerifyEthSign(std::string_view text);

}  // namespace qel::eth
