#pragma once
// The EVM payload: the JSON document that an EVM-contract transaction
// carries in its Input, with the raw signed Ethereum transaction and what
// the EVM did with it.
//
// JSON keys: "evm signed data", "qel sign hash" (base64), "contract
// operation", "create code" (base64), "origin" and "contract address"
// ("0x" and 40 hex digits), "call input code" (base64), "call ret",
// "call status", "evm logs" (array of Ethereum JSON-RPC log objects).

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/evm_log.hpp"

namespace qel::eth {

struct EvmContract {
  std::string EthData;
  Bytes MsgHash;
  std::string Operation;
  Bytes CreateCode;
  EvmAddress Origin{};
  EvmAddress ContractAddr{};
  Bytes CallInput;
  std::string Ret;
  bool Status = false;
  // A JSON null entry of "evm logs" is kept as an absent entry.
  std::vector<std::optional<EvmLog>> Logs;

  bool operator==(const EvmContract&) const = default;
};

// Reads one JSON object, with nothing but white space after it:
// - keys match the field keys in any letter case; other keys are ignored;
//   a key given twice takes its last value;
// - the value of an ignored key is checked as JSON but never converted: a
//   number beyond 64 bits or double range and a \u escape of a lone
//   surrogate pass there (and a key holding one matches no field), while in
//   a field that is read they stay errors; nesting deeper than 1024 arrays
//   and objects is refused wherever it occurs, ignored values included, as
//   it bounds the document rather than a conversion;
// - a missing key leaves its field empty; so does null, except for
//   "origin" and "contract address", which must be strings;
// - each log object must hold "address", "topics", "data" and
//   "transactionHash"; "blockNumber", "transactionIndex", "logIndex" are
//   quantities, "blockHash" 32 bytes of hex, "removed" a boolean.
// A JSON null document gives an empty payload. Errors are the JSON reader's
// texts, each beginning "json: ". Writes no log line. Any thread: each
// thread keeps its own reader, whose buffers are reused between documents.
Result<EvmContract> DecodeEvmData(ByteView json);

}  // namespace qel::eth
