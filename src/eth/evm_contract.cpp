#include "eth/evm_contract.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "eth/base64.hpp"
#include "eth/json_ignored_value.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::eth {
namespace {

namespace od = simdjson::ondemand;
using element = od::value&;

// How many arrays and objects enclose a member of the document, of a log
// object.
constexpr std::size_t kDocumentMember = 1;
constexpr std::size_t kLogMember = 3;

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

Error readerError(simdjson::error_code code) {
  return Error(std::string("json: ") + simdjson::error_message(code));
}

Status skipped(element value, std::size_t enclosing) {
  if (auto code = skipUnconverted(value, enclosing)) return readerError(code);
  return okStatus();
}

// A null is consumed; anything else is left for its reader.
bool isNull(element value) {
  bool null = false;
  return value.is_null().get(null) == simdjson::SUCCESS && null;
}

// The member's key, converted; none when the key cannot be converted (a
// lone surrogate), which matches no field. A key that is not well-formed is
// an error.
Result<std::optional<std::string_view>> keyOf(od::field& field) {
  const char* raw = field.key().raw();
  std::string_view key;
  if (field.unescaped_key().get(key) == simdjson::SUCCESS) return std::optional(key);
  if (!wellFormedRawKey(raw)) return readerError(simdjson::STRING_ERROR);
  return std::optional<std::string_view>();
}

// Reads each member of `object` with `read(key, value)`; members whose key
// cannot be converted are skipped.
template <class Read>
Status forEachMember(od::object& object, std::size_t enclosing, Read read) {
  for (auto member : object) {
    od::field field;
    if (auto code = std::move(member).get(field)) return readerError(code);
    auto key = keyOf(field);
    if (!key) return key.error();
    if (!*key)
      QEL_TRY(skipped(field.value(), enclosing));
    else
      QEL_TRY(read(**key, field.value()));
  }
  return okStatus();
}

Result<std::string_view> stringOf(element value, std::string_view field) {
  std::string_view text;
  if (auto code = value.get_string().get(text)) {
    // A string that cannot be converted (a bad escape, a lone surrogate).
    if (code != simdjson::INCORRECT_TYPE) return readerError(code);
    return fieldError(field, "must be a string");
  }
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
  if (isNull(value)) return okStatus();
  return readParsed(value, field, plainText, out);
}

// Byte strings in base64: null empties them.
Status readBase64(element value, std::string_view field, Bytes& out) {
  if (isNull(value)) {
    out.clear();
    return okStatus();
  }
  return readParsed(value, field, base64Decode, out);
}

Status readBool(element value, std::string_view field, bool& out) {
  if (isNull(value)) return okStatus();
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
  od::array topics;
  if (value.get_array().get(topics) != simdjson::SUCCESS)
    return fieldError("topics", "must be an array");
  out.clear();
  for (auto entry : topics) {
    od::value topic;
    if (auto code = entry.get(topic)) return readerError(code);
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
    present[i] = !isNull(value);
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
  if (isNull(value)) return okStatus();
  if (sameKey(key, "blockNumber")) return readQuantity(value, "blockNumber", log.BlockNumber);
  if (sameKey(key, "transactionIndex")) return readQuantity(value, "transactionIndex", log.TxIndex);
  if (sameKey(key, "blockHash")) return readHash(value, "blockHash", log.BlockHash);
  if (sameKey(key, "logIndex")) return readQuantity(value, "logIndex", log.Index);
  if (sameKey(key, "removed")) return readBool(value, "removed", log.Removed);
  return skipped(value, kLogMember);
}

Result<EvmLog> readLog(od::object& object) {
  EvmLog log;
  std::array<bool, kRequiredCount> present{};
  QEL_TRY(forEachMember(object, kLogMember, [&](std::string_view key, element value) {
    return readLogField(key, value, log, present);
  }));
  for (std::size_t i = 0; i < kRequiredKeys.size(); ++i)
    if (!present[i]) return Error("json: log without \"" + std::string(kRequiredKeys[i]) + "\"");
  return log;
}

Status readLogs(element value, std::vector<std::optional<EvmLog>>& out) {
  out.clear();
  if (isNull(value)) return okStatus();
  od::array entries;
  if (value.get_array().get(entries) != simdjson::SUCCESS)
    return fieldError("evm logs", "must be an array");
  for (auto result : entries) {
    od::value entry;
    if (auto code = result.get(entry)) return readerError(code);
    if (isNull(entry)) {
      out.emplace_back();
      continue;
    }
    od::object object;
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
  return skipped(value, kDocumentMember);
}

}  // namespace

Result<EvmContract> DecodeEvmData(ByteView json) {
  // One parser and one input buffer per thread, reused: both keep their
  // memory between documents. The reader needs padding after the input.
  thread_local od::parser parser;
  // The walk of an ignored value meets the first level too deep before it
  // refuses it: the reader tracks one level beyond the limit.
  constexpr std::size_t kReaderDepth = kMaxJsonNesting + 1;
  if (parser.max_depth() != kReaderDepth) {
    if (auto code = parser.allocate(std::max<std::size_t>(json.size(), 4096), kReaderDepth))
      return readerError(code);
  }
  thread_local std::vector<char> padded;
  padded.resize(json.size() + simdjson::SIMDJSON_PADDING);
  if (!json.empty()) std::memcpy(padded.data(), json.data(), json.size());
  std::memset(padded.data() + json.size(), 0, simdjson::SIMDJSON_PADDING);
  od::document document;
  if (auto code = parser.iterate(padded.data(), json.size(), padded.size()).get(document))
    return readerError(code);
  EvmContract out;
  bool null = false;
  if (auto code = document.is_null().get(null)) return readerError(code);
  if (null) return out;
  od::object object;
  if (auto code = document.get_object().get(object))
    return code == simdjson::INCORRECT_TYPE ? Error("json: the EVM payload must be an object")
                                            : readerError(code);
  QEL_TRY(forEachMember(object, kDocumentMember, [&](std::string_view key, element value) {
    return readField(key, value, out);
  }));
  // Past the object's end the input must be over: only white space is left.
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
    return readerError(simdjson::TRAILING_CONTENT);
  return out;
}

}  // namespace qel::eth
