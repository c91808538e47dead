#pragma once
// The ERC-20 Transfer events of a transaction, found in the EVM logs of the
// payload that its Input carries.

#include <optional>
#include <vector>

#include "api/wallet/tx_data.hpp"
#include "crypto/bytes.hpp"
#include "eth/evm_contract.hpp"

namespace qel::api::wallet {

// Every log entry, in order, whose first topic is the Transfer signature
// (compared as lower-case text) and which has at least three topics:
// ContractAddr the entry's address (EIP-55), FromAddr and ToAddr "Qel0"
// and the last 20 bytes of topics 2 and 3, Amount the data as one unsigned
// big-endian number ("0" for no data). Absent entries, entries without
// topics and shorter Transfer entries are skipped. Events of every
// contract are reported.
std::vector<EventLog> transferEvents(const eth::EvmContract& payload);

// The EVM payload an Input carries (DecodeEvmData); none when the Input is
// not one, an empty Input included.
std::optional<eth::EvmContract> evmPayload(ByteView input);

// transferEvents of the payload in an Input; none without a payload.
std::vector<EventLog> transferEvents(ByteView input);

}  // namespace qel::api::wallet
