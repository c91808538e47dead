#pragma once
// JSON-RPC 2.0 messages of the node's Ethereum face: what a request body
// holds (one request, or a batch of at most kMaxBatch), and the replies.
//
// A body that is not JSON is one parse error; an empty batch, one too long,
// or a body that is neither an object nor an array is one invalid request.
// Inside a batch each entry is read on its own: an entry that is not a
// request object ("jsonrpc" "2.0", a string "method", "params" an array or
// an object when present, "id" a string, a number or null when present) is
// answered with an invalid request error and the others are made. A request
// without "id" is a notification: it is made, and not answered.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devnode/json_value.hpp"

namespace qel::devnode {

inline constexpr std::size_t kMaxBatch = 100;

// The standard codes, and the node's own for a request it refuses.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kRefused = -32000;

struct EthRpcError {
  int code = 0;
  std::string message;
  bool operator==(const EthRpcError&) const = default;
};

struct EthRpcRequest {
  JsonValue id;               // null when absent or not readable
  bool notification = false;  // no "id": made, not answered
  std::string method;
  JsonValue params;  // an array or an object; an empty array when absent
  // Set when the entry is no request: its answer.
  std::optional<EthRpcError> invalid;
  bool operator==(const EthRpcRequest&) const = default;
};

struct EthRpcBody {
  // Set when the body as a whole is refused: its one answer (id null).
  std::optional<EthRpcError> failure;
  bool batch = false;
  std::vector<EthRpcRequest> requests;
};

EthRpcBody readEthRpcBody(std::string_view body);

// {"jsonrpc":"2.0","id":...,"result":...}
std::string resultReply(const JsonValue& id, const JsonValue& result);
// {"jsonrpc":"2.0","id":...,"error":{"code":...,"message":"..."}}
std::string errorReply(const JsonValue& id, const EthRpcError& error);

}  // namespace qel::devnode
