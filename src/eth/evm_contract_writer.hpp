#pragma once
// The JSON form of the EVM payload, as the chain node writes it into a
// transaction's Input: the keys of evm_contract.hpp in field order, byte
// strings in base64, addresses as "0x" and 40 lower-case hex digits, logs as
// Ethereum JSON-RPC log objects (absent entries as null). Compact: no white
// space. Texts that are not valid UTF-8 have each bad byte replaced by
// U+FFFD, so that what is written can always be read back.

#include <string>

#include "eth/evm_contract.hpp"

namespace qel::eth {

std::string encodeEvmData(const EvmContract& contract);

}  // namespace qel::eth
