/*
 * Turns a request body into a list of requests and writes the reply texts. Errors are kept as
 * data: a failure of the whole body is stored once, while a bad entry becomes a request that
 * carries its own error, so the rest of a batch can go on. The reply writers share one head and
 * append either a result or an error.
 */
#include "devnode/eth_rpc_message.hpp"

namespace qel::devnode {
namespace {

EthRpcRequest invalidRequest(JsonValue id, std::string why) {
  EthRpcRequest out;
  out.id = std::move(id);
  out.invalid = EthRpcError{kInvalidRequest, "invalid request: " + std::move(why)};
  return out;
}

// The id is checked first, so that later complaints about the version, method or params can carry
// it back to the caller. An id of the wrong type is answered with null.
EthRpcRequest readRequest(const JsonValue& entry) {
  if (entry.members() == nullptr) return invalidRequest(nullptr, "not an object");
  const JsonValue* id = entry.find("id");
  if (id != nullptr && !id->isNull() && !id->isNumber() && id->string() == nullptr)
    return invalidRequest(nullptr, "id must be a string, a number or null");
  JsonValue idValue = id ? *id : JsonValue();
  const JsonValue* version = entry.find("jsonrpc");
  if (version == nullptr || version->string() == nullptr || *version->string() != "2.0")
    return invalidRequest(std::move(idValue), "jsonrpc must be \"2.0\"");
  const JsonValue* method = entry.find("method");
  if (method == nullptr || method->string() == nullptr)
    return invalidRequest(std::move(idValue), "method must be a string");
  const JsonValue* params = entry.find("params");
  if (params != nullptr && params->array() == nullptr && params->members() == nullptr)
    return invalidRequest(std::move(idValue), "params must be an array or an object");
  EthRpcRequest out;
  out.id = std::move(idValue);
  // Set only once the entry has proved valid: a malformed entry without an id is therefore still
  // answered, with a null id.
  out.notification = id == nullptr;
  out.method = *method->string();
  out.params = params ? *params : JsonValue(JsonValue::Array());
  return out;
}

// Leaves the object open; the caller adds its member and the closing brace.
std::string replyHead(const JsonValue& id) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  appendJson(out, id);
  return out;
}

}  // namespace

EthRpcBody readEthRpcBody(std::string_view body) {
  EthRpcBody out;
  auto document = readJson(body);
  if (!document) {
    out.failure = EthRpcError{kParseError, "parse error: " + document.error().text()};
    return out;
  }
  if (const JsonValue::Array* batch = document->array()) {
    out.batch = true;
    if (batch->empty()) {
      out.failure = EthRpcError{kInvalidRequest, "invalid request: empty batch"};
    } else if (batch->size() > kMaxBatch) {
      out.failure = EthRpcError{kInvalidRequest, "invalid request: a batch holds at most " +
                                                     std::to_string(kMaxBatch) + " requests"};
    } else {
      // Each entry gives exactly one request, valid or not, so positions match the batch.
      for (const JsonValue& entry : *batch) out.requests.push_back(readRequest(entry));
    }
    return out;
  }
  if (document->members() == nullptr) {
    out.failure = EthRpcError{kInvalidRequest, "invalid request: not an object"};
    return out;
  }
  out.requests.push_back(readRequest(*document));
  return out;
}

std::string resultReply(const JsonValue& id, const JsonValue& result) {
  std::string out = replyHead(id);
  out += ",\"result\":";
  appendJson(out, result);
  out += '}';
  return out;
}

std::string errorReply(const JsonValue& id, const EthRpcError& error) {
  std::string out = replyHead(id);
  out += ",\"error\":";
  appendJson(out, JsonValue::object({{"code", error.code}, {"message", error.message}}));
  out += '}';
  return out;
}

}  // namespace qel::devnode
