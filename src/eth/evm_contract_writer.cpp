/*
 * Writes the payload as one JSON object by appending to a single string, front to back. Commas
 * between members come from appendKey, which looks at the last character written, so a value must
 * follow each key before the next key is added. Commas between array entries come from the loop
 * index instead.
 */
#include "eth/evm_contract_writer.hpp"

#include "chain/json_string.hpp"
#include "eth/base64.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::eth {
namespace {

void appendKey(std::string& out, std::string_view key) {
  // An opening brace as the last character marks the first member. A string value ending in '{'
  // does not mislead this, since its closing quote follows. `out` must not be empty.
  if (out.back() != '{') out.push_back(',');
  chain::appendJsonString(out, key);
  out.push_back(':');
}

void appendMember(std::string& out, std::string_view key, std::string_view text) {
  appendKey(out, key);
  chain::appendJsonString(out, text);
}

void appendLog(std::string& out, const EvmLog& log) {
  out.push_back('{');
  appendMember(out, "address", encodePrefixedHex(log.Address));
  appendKey(out, "topics");
  out.push_back('[');
  for (std::size_t i = 0; i < log.Topics.size(); ++i) {
    if (i != 0) out.push_back(',');
    chain::appendJsonString(out, encodePrefixedHex(log.Topics[i]));
  }
  out.push_back(']');
  appendMember(out, "data", encodePrefixedHex(log.Data));
  appendMember(out, "blockNumber", encodeQuantity(log.BlockNumber));
  appendMember(out, "transactionHash", encodePrefixedHex(log.TxHash));
  appendMember(out, "transactionIndex", encodeQuantity(log.TxIndex));
  appendMember(out, "blockHash", encodePrefixedHex(log.BlockHash));
  appendMember(out, "logIndex", encodeQuantity(log.Index));
  appendKey(out, "removed");
  out += log.Removed ? "true" : "false";
  out.push_back('}');
}

}  // namespace

std::string encodeEvmData(const EvmContract& contract) {
  std::string out = "{";
  appendMember(out, "evm signed data", contract.EthData);
  appendMember(out, "qel sign hash", base64Encode(contract.MsgHash));
  appendMember(out, "contract operation", contract.Operation);
  appendMember(out, "create code", base64Encode(contract.CreateCode));
  // An all-zero address is still written in full, since the reader accepts no null for the two
  // address fields.
  appendMember(out, "origin", encodePrefixedHex(contract.Origin));
  appendMember(out, "contract address", encodePrefixedHex(contract.ContractAddr));
  appendMember(out, "call input code", base64Encode(contract.CallInput));
  appendMember(out, "call ret", contract.Ret);
  appendKey(out, "call status");
  out += contract.Status ? "true" : "false";
  appendKey(out, "evm logs");
  out.push_back('[');
  for (std::size_t i = 0; i < contract.Logs.size(); ++i) {
    if (i != 0) out.push_back(',');
    // An absent entry holds its place as null, so the logs after it keep their index when read
    // back.
    if (contract.Logs[i])
      appendLog(out, *contract.Logs[i]);
    else
      out += "null";
  }
  out.push_back(']');
  out.push_back('}');
  return out;
}

}  // namespace qel::eth
