#include "eth/evm_contract.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "eth/base64.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::eth {
namespace {

using simdjson::dom::element;

// ASCII letters in either case, as the C locale's tolower folds them, but
// without a library call per character: keys are compared many times per
// payload.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameKey(std::string_view key, std::string_view name) {
  return key.size() == name.size() &&
         std::equal(key.begin(), key.end(), name.begin(),
                    [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

Error fieldError(std::string_view field, std::string_view detail) {
  return Error("json: \"" + std::string(field) + "\": " + std::string(detail));
}

Result<std::string_view> stringOf(element value, std::string_view field) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS)
    return fieldError(field, "must be a string");
  return text;
}

// A string read by `parse` (text -> Result<T>) into `out`.
template <class T, class Parse>
Status readParsed(element value, std::string_view field, Parse parse, T& out) {
  auto text = stringOf(value, field);
  if (!text) return text.error();
  auto parsed = parse(*text);
  if (!parsed) return fieldError(field, parsed.error().text());
  out = std::move(parsed.value());
  return okStatus();
}

Result<std::string> plainText(std::string_view text) {
  return std::string(text);
}

Result<Hash32> parseHash(std::string_view text) {
  auto bytes = decodeFixedHex(text, 32);
  if (!bytes) return bytes.error();
  Hash32 out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Text and boolean fields: null leaves them as they are.
Status readText(element value, std::string_view field, std::string& out) {
  if (value.is_null()) return okStatus();
  return readParsed(value, field, plainText, out);
}

// Byte strings in base64: null empties them.
Status readBase64(element value, std::string_view field, Bytes& out) {
  if (value.is_null()) {
    out.clear();
    return okStatus();
  }
  return readParsed(value, field, base64Decode, out);
}

Status readBool(element value, std::string_view field, bool& out) {
  if (value.is_null()) return okStatus();
  if (value.get_bool().get(out) != simdjson::SUCCESS)
    return fieldError(field, "must be true or false");
  return okStatus();
}

// Address fields must be strings: null is refused.
Status readAddress(element value, std::string_view field, EvmAddress& out) {
  return readParsed(value, field, parseAddress, out);
}

Status readHash(element value, std::string_view field, Hash32& out) {
  return readParsed(value, field, parseHash, out);
}

Status readQuantity(element value, std::string_view field, std::uint64_t& out) {
  return readParsed(value, field, decodeQuantity, out);
}

Status readTopics(element value, std::vector<Hash32>& out) {
  simdjson::dom::array topics;
  if (value.get_array().get(topics) != simdjson::SUCCESS)
    return fieldError("topics", "must be an array");
  out.clear();
  for (element topic : topics) {
    Hash32 hash{};
    QEL_TRY(readHash(topic, "topics", hash));
    out.push_back(hash);
  }
  return okStatus();
}

// The keys a log object must hold; null counts as missing.
enum Required { kAddress, kTopics, kData, kTxHash, kRequiredCount };
constexpr std::array<std::string_view, kRequiredCount> kRequiredKeys = {"address", "topics", "data",
                                                                        "transactionHash"};

Status readLogField(std::string_view key, element value, EvmLog& log,
                    std::array<bool, kRequiredCount>& present) {
  for (std::size_t i = 0; i < kRequiredKeys.size(); ++i) {
    if (!sameKey(key, kRequiredKeys[i])) continue;
    present[i] = !value.is_null();
    if (!present[i]) return okStatus();
    switch (i) {
      case kAddress:
        return readAddress(value, "address", log.Address);
      case kTopics:
        return readTopics(value, log.Topics);
      case kData:
        return readParsed(value, "data", decodePrefixedHex, log.Data);
      default:
        return readHash(value, "transactionHash", log.TxHash);
    }
  }
  if (value.is_null()) return okStatus();
  if (sameKey(key, "blockNumber")) return readQuantity(value, "blockNumber", log.BlockNumber);
  if (sameKey(key, "transactionIndex")) return readQuantity(value, "transactionIndex", log.TxIndex);
  if (sameKey(key, "blockHash")) return readHash(value, "blockHash", log.BlockHash);
  if (sameKey(key, "logIndex")) return readQuantity(value, "logIndex", log.Index);
  if (sameKey(key, "removed")) return readBool(value, "removed", log.Removed);
  return okStatus();
}

Result<EvmLog> readLog(simdjson::dom::object object) {
  EvmLog log;
  std::array<bool, kRequiredCount> present{};
  for (auto field : object) QEL_TRY(readLogField(field.key, field.value, log, present));
  for (std::size_t i = 0; i < kRequiredKeys.size(); ++i)
    if (!present[i]) return Error("json: log without \"" + std::string(kRequiredKeys[i]) + "\"");
  return log;
}

Status readLogs(element value, std::vector<std::optional<EvmLog>>& out) {
  out.clear();
  if (value.is_null()) return okStatus();
  simdjson::dom::array entries;
  if (value.get_array().get(entries) != simdjson::SUCCESS)
    return fieldError("evm logs", "must be an array");
  for (element entry : entries) {
    if (entry.is_null()) {
      out.emplace_back();
      continue;
    }
    simdjson::dom::object object;
    if (entry.get_object().get(object) != simdjson::SUCCESS)
      return fieldError("evm logs", "an entry must be an object or null");
    auto log = readLog(object);
    if (!log) return log.error();
    out.emplace_back(std::move(log.value()));
  }
  return okStatus();
}

Status readField(std::string_view key, element value, EvmContract& out) {
  if (sameKey(key, "evm signed data")) return readText(value, "evm signed data", out.EthData);
  if (sameKey(key, "qel sign hash")) return readBase64(value, "qel sign hash", out.MsgHash);
  if (sameKey(key, "contract operation"))
    return readText(value, "contract operation", out.Operation);
  if (sameKey(key, "create code")) return readBase64(value, "create code", out.CreateCode);
  if (sameKey(key, "origin")) return readAddress(value, "origin", out.Origin);
  if (sameKey(key, "contract address"))
    return readAddress(value, "contract address", out.ContractAddr);
  if (sameKey(key, "call input code")) return readBase64(value, "call input code", out.CallInput);
  if (sameKey(key, "call ret")) return readText(value, "call ret", out.Ret);
  if (sameKey(key, "call status")) return readBool(value, "call status", out.Status);
  if (sameKey(key, "evm logs")) return readLogs(value, out.Logs);
  return okStatus();
}

}  // namespace

Result<EvmContract> DecodeEvmData(ByteView json) {
  // One parser per thread, reused: it keeps its buffers between documents.
  // The parser copies the input into its own padded buffer.
  thread_local simdjson::dom::parser parser;
  // An empty view may have no pointer at all, and the copy takes one.
  static constexpr std::uint8_t kNoBytes = 0;
  element document;
  if (auto code =
          parser.parse(json.empty() ? &kNoBytes : json.data(), json.size(), true).get(document);
      code != simdjson::SUCCESS)
    return Error(std::string("json: ") + simdjson::error_message(code));
  EvmContract out;
  if (document.is_null()) return out;
  simdjson::dom::object object;
  if (document.get_object().get(object) != simdjson::SUCCESS)
    return Error("json: the EVM payload must be an object");
  for (auto field : object) QEL_TRY(readField(field.key, field.value, out));
  return out;
}

}  // namespace qel::eth
