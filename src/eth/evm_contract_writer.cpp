#include "eth/evm_contract_writer.hpp"

#include <fmt/format.h>

#include "eth/base64.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::eth {
namespace {

// Length of the valid UTF-8 sequence at the front of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    const char c = text[0];
    const std::size_t length = utf8Length(text);
    if (length == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        else
          out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
}

void appendKey(std::string& out, std::string_view key) {
  if (out.back() != '{') out.push_back(',');
  appendString(out, key);
  out.push_back(':');
}

void appendMember(std::string& out, std::string_view key, std::string_view text) {
  appendKey(out, key);
  appendString(out, text);
}

void appendLog(std::string& out, const EvmLog& log) {
  out.push_back('{');
  appendMember(out, "address", encodePrefixedHex(log.Address));
  appendKey(out, "topics");
  out.push_back('[');
  for (std::size_t i = 0; i < log.Topics.size(); ++i) {
    if (i != 0) out.push_back(',');
    appendString(out, encodePrefixedHex(log.Topics[i]));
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
