/*
 * Answers Ethereum JSON-RPC request bodies from the ledger. A body is split into requests by
 * readEthRpcBody, each request is dispatched by name through call, and the handler reads its
 * parameters, asks the ledger and returns an Answer holding either a result or an error. QEL_PARAM
 * returns from the enclosing function on a bad parameter, so in each handler the parameters are
 * checked before the ledger is used. Bad parameters and refusals by the node carry different error
 * codes. The handlers are const and keep no state between calls; what changes lives in the ledger.
 */
#include "devnode/eth_rpc.hpp"

#include <algorithm>
#include <map>

#include "devnode/eth_check.hpp"
#include "devnode/eth_rpc_objects.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::devnode {
namespace {

using Answer = EthRpc::Answer;

// For requests whose parameters cannot be read or break a rule on their form. A well-formed
// request that the node turns down goes through refused instead, so a client can tell the two
// apart by the code.
Answer invalidParams(const Error& error) {
  return {nullptr, EthRpcError{kInvalidParams, "invalid params: " + error.text()}};
}

Answer refused(const Error& error) {
  return {nullptr, EthRpcError{kRefused, error.text()}};
}

// Reads a parameter into `name`, or answers invalid params.
#define QEL_PARAM(name, expr) \
  auto name = (expr);         \
  if (!name) return invalidParams(name.error())

// A call object's members: "to" (required), "data" or "input", "from",
// "value"; other members are ignored.
struct CallObject {
  // Stays zero only until readCallObject fills it: a call object without "to" is an error there,
  // so a successful read has set it.
  eth::EvmAddress to{};
  std::optional<eth::EvmAddress> from;
  Bytes data;
  eth::BigInt value = 0;
};

// Null members count as absent throughout. The first bad member ends the read, and its name goes
// into the error text so the caller sees which one failed.
Result<CallObject> readCallObject(const JsonValue& object) {
  CallObject out;
  const JsonValue* to = object.find("to");
  if (to == nullptr || to->isNull()) return Error("param 0: \"to\" is required");
  auto address = addressOf(*to);
  if (!address) return Error("param 0: to: " + address.error().text());
  out.to = *address;
  if (const JsonValue* from = object.find("from"); from && !from->isNull()) {
    auto sender = addressOf(*from);
    if (!sender) return Error("param 0: from: " + sender.error().text());
    out.from = *sender;
  }
  // "input" wins when both are given, and "data" is then not read at all, so its content is not
  // even checked. A null "input" falls back to "data". Errors from either one are labelled "data".
  const JsonValue* data = object.find("input");
  if (data == nullptr || data->isNull()) data = object.find("data");
  if (data != nullptr && !data->isNull()) {
    auto bytes = dataOf(*data);
    if (!bytes) return Error("param 0: data: " + bytes.error().text());
    out.data = std::move(*bytes);
  }
  if (const JsonValue* value = object.find("value"); value && !value->isNull()) {
    auto amount = bigQuantityOf(*value);
    if (!amount) return Error("param 0: value: " + amount.error().text());
    out.value = *amount;
  }
  return out;
}

Result<CallObject> callParam(const EthRpcParams& params) {
  auto object = params.object(0);
  if (!object) return object.error();
  // The parameter holder gives a pointer inside a Result, hence the two dereferences.
  return readCallObject(**object);
}

// The "address" and "topics" of a log filter.
struct LogFilter {
  // One match in the list is enough.
  std::vector<eth::EvmAddress> addresses;   // empty: any
  // Positions are combined with AND, the choices inside one position with OR: {{A}, {B, C}} wants
  // A first and then B or C.
  std::vector<std::vector<Hash32>> topics;  // per position; empty: any
  bool matches(const eth::EvmLog& log) const {
    if (!addresses.empty() &&
        std::find(addresses.begin(), addresses.end(), log.Address) == addresses.end())
      return false;
    // An empty position is skipped before the length check, so it does not even ask that the log
    // has a topic there: {{A}, {}} matches a log whose only topic is A, while {{A}, {B}} does not.
    for (std::size_t i = 0; i < topics.size(); ++i) {
      if (topics[i].empty()) continue;
      if (i >= log.Topics.size()) return false;
      if (std::find(topics[i].begin(), topics[i].end(), log.Topics[i]) == topics[i].end())
        return false;
    }
    return true;
  }
};

Result<LogFilter> readLogFilter(const JsonValue& object) {
  LogFilter out;
  if (const JsonValue* address = object.find("address"); address && !address->isNull()) {
    // A lone address is wrapped so that one loop serves both forms. The wrapper must outlive the
    // reference below, which may be bound to it. An empty array adds no address and therefore
    // matches any.
    const JsonValue::Array single{*address};
    const JsonValue::Array& list = address->array() ? *address->array() : single;
    for (const JsonValue& item : list) {
      auto read = addressOf(item);
      if (!read) return Error("param 0: address: " + read.error().text());
      out.addresses.push_back(*read);
    }
  }
  if (const JsonValue* topics = object.find("topics"); topics && !topics->isNull()) {
    if (topics->array() == nullptr) return Error("param 0: topics: want an array");
    if (topics->array()->size() > 4) return Error("param 0: topics: at most 4 positions");
    for (const JsonValue& position : *topics->array()) {
      std::vector<Hash32> choices;
      const JsonValue::Array single{position};
      const JsonValue::Array& list = position.array() ? *position.array() : single;
      for (const JsonValue& item : list) {
        // Nulls are passed over here and turned into a wildcard below. The other items are still
        // read, so a malformed topic beside a null fails the whole filter.
        if (item.isNull()) continue;
        auto topic = hashOf(item);
        if (!topic) return Error("param 0: topics: " + topic.error().text());
        choices.push_back(*topic);
      }
      // A position whose list holds null matches any topic there.
      const bool anyHere =
          position.isNull() ||
          (position.array() && std::any_of(position.array()->begin(), position.array()->end(),
                                           [](const JsonValue& item) { return item.isNull(); }));
      // The wildcard must drop the choices already gathered: [A, null] becomes an empty list, as
      // keeping A would narrow the match to A. One entry is pushed for each position, which keeps
      // the index in line with the log's topics.
      out.topics.push_back(anyHere ? std::vector<Hash32>() : std::move(choices));
    }
  }
  return out;
}

// An absent or null member gives a default BlockTag, not an error.
Result<BlockTag> tagMember(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.find(name);
  if (value == nullptr || value->isNull()) return BlockTag{};
  auto tag = blockTagOf(*value);
  if (!tag) return Error("param 0: " + std::string(name) + ": " + tag.error().text());
  return tag;
}

}  // namespace

// A numbered tag is returned as it is, even beyond the chain. Callers either run checkBlock, cap
// the value, or let the block lookup come back empty.
std::uint64_t EthRpc::heightOf(const BlockTag& tag) const {
  switch (tag.kind) {
    case BlockTag::Kind::earliest:
      return 0;
    case BlockTag::Kind::number:
      return tag.number;
    case BlockTag::Kind::latest:
    case BlockTag::Kind::pending:
      break;
  }
  return ledger_.height();
}

Status EthRpc::checkBlock(const BlockTag& tag) const {
  const std::uint64_t height = ledger_.height();
  // Only a number can lie beyond the chain; the named tags pass. At height 7, block 7 is known and
  // block 8 is refused.
  if (tag.kind == BlockTag::Kind::number && tag.number > height)
    return Error("block " + std::to_string(tag.number) + " not found: the chain height is " +
                 std::to_string(height));
  return okStatus();
}

Answer EthRpc::blockNumber(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(0));
  return {eth::encodeQuantity(ledger_.height()), std::nullopt};
}

Answer EthRpc::getBalance(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(address, params.address(0));
  QEL_PARAM(tag, params.block(1, BlockTag{}));
  if (auto known = checkBlock(*tag); !known) return refused(known.error());
  const std::uint64_t units = ledger_.account(*address).balance;
  // The balance is widened to BigInt before the multiplication, as the product may not fit in 64
  // bits.
  return {quantityText(eth::BigInt(units) * kWeiPerUnit), std::nullopt};
}

Answer EthRpc::getTransactionCount(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(address, params.address(0));
  QEL_PARAM(tag, params.block(1, BlockTag{}));
  if (auto known = checkBlock(*tag); !known) return refused(known.error());
  // Only "pending" counts transactions still waiting for a block. A block number or "earliest"
  // passes checkBlock and then gets the same newest sealed nonce as "latest".
  const std::uint64_t nonce = tag->kind == BlockTag::Kind::pending ? ledger_.account(*address).nonce
                                                                   : ledger_.sealedNonce(*address);
  return {eth::encodeQuantity(nonce), std::nullopt};
}

Answer EthRpc::estimateGas(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(call, callParam(params));
  QEL_PARAM(tag, params.block(1, BlockTag{}));
  if (auto known = checkBlock(*tag); !known) return refused(known.error());
  // Checked before the ledger is asked, since the estimate below is not given the value and could
  // not refuse it.
  if (call->value != 0)
    return refused(Error("value transfer to a token contract is not supported"));
  // Without "from" the estimate is made for the zero address.
  auto gas = ledger_.estimateGas(call->from.value_or(eth::EvmAddress{}), call->to, call->data);
  if (!gas) return refused(gas.error());
  return {eth::encodeQuantity(*gas), std::nullopt};
}

Answer EthRpc::ethCall(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(call, callParam(params));
  QEL_PARAM(tag, params.block(1, BlockTag{}));
  if (auto known = checkBlock(*tag); !known) return refused(known.error());
  // Only "to" and the data reach the ledger. "from" and "value" have been parsed, so a malformed
  // one still fails the request, but they have no effect on the result.
  auto result = ledger_.callContract(call->to, call->data);
  if (!result) return refused(result.error());
  return {eth::encodePrefixedHex(*result), std::nullopt};
}

Answer EthRpc::getCode(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(address, params.address(0));
  QEL_PARAM(tag, params.block(1, BlockTag{}));
  if (auto known = checkBlock(*tag); !known) return refused(known.error());
  // The token contracts are built into the node: one INVALID opcode stands
  // for their code, so that tools see a contract there.
  return {ledger_.hasContract(*address) ? "0xfe" : "0x", std::nullopt};
}

Answer EthRpc::sendRawTransaction(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(1));
  QEL_PARAM(raw, params.text(0));
  // The check turns the raw text into the call that is submitted, so nothing reaches the ledger
  // unless it passes. The hash answered below comes from that check, not from the ledger.
  auto call = checkEthTransaction(*raw);
  if (!call) return refused(call.error());
  auto accepted = ledger_.submitEthCall(*call);
  if (!accepted) return refused(accepted.error());
  return {hashText(call->hash), std::nullopt};
}

Answer EthRpc::getTransactionByHash(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(1));
  QEL_PARAM(hash, params.hash(0));
  const auto found = ledger_.findTransaction(*hash);
  // An unknown hash is a null result, not an error.
  if (!found) return {nullptr, std::nullopt};
  auto view = ethViewOf(found->tx);
  if (!view) return refused(view.error());
  // Stays empty while the transaction waits for a block, which makes transactionObject write null
  // for the block hash, block number and index.
  std::optional<TxPlace> place;
  if (found->height) place = TxPlace{*found->height, found->index, blockHashOf(found->blockHash)};
  return {transactionObject(*view, place), std::nullopt};
}

Answer EthRpc::getTransactionReceipt(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(1));
  QEL_PARAM(hash, params.hash(0));
  const auto found = ledger_.findTransaction(*hash);
  // Pending: no receipt until its block is sealed.
  if (!found || !found->height) return {nullptr, std::nullopt};
  auto view = ethViewOf(found->tx);
  if (!view) return refused(view.error());
  // Gas used by the block's transactions up to and including this one. With 10, 20 and 30 used,
  // the transaction at index 1 gets 30 and the one at index 2 gets 60.
  std::uint64_t cumulative = 0;
  ledger_.visitBlocks(*found->height, *found->height, [&](const chain::Block& block) {
    for (std::size_t i = 0; i <= found->index && i < block.Transactions.size(); ++i)
      cumulative += block.Transactions[i].GasUsed;
    return false;
  });
  const TxPlace place{*found->height, found->index, blockHashOf(found->blockHash)};
  return {receiptObject(*view, place, cumulative), std::nullopt};
}

Answer EthRpc::blockAt(std::uint64_t height, bool fullTransactions) const {
  // Stays null when no block is visited, so a height without a block is answered with null rather
  // than an error.
  JsonValue out;
  ledger_.visitBlocks(height, height, [&](const chain::Block& block) {
    out = blockObject(block, fullTransactions);
    return false;
  });
  return {std::move(out), std::nullopt};
}

Answer EthRpc::getBlockByNumber(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(tag, params.block(0));
  QEL_PARAM(full, params.flag(1, false));
  return blockAt(heightOf(*tag), *full);  // null beyond the chain
}

Answer EthRpc::getBlockByHash(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(2));
  QEL_PARAM(hash, params.hash(0));
  QEL_PARAM(full, params.flag(1, false));
  // Block lookups work by height, so the hash is translated first; an unknown one gives null.
  const auto height = ledger_.heightOfBlock(*hash);
  if (!height) return {nullptr, std::nullopt};
  return blockAt(*height, *full);
}

Answer EthRpc::getLogs(const EthRpcParams& params) const {
  QEL_PARAM(count, params.atMost(1));
  QEL_PARAM(object, params.object(0));
  QEL_PARAM(filter, readLogFilter(**object));
  std::uint64_t from = 0, to = 0;
  if (const JsonValue* blockHash = (*object)->find("blockHash");
      blockHash && !blockHash->isNull()) {
    // Mere presence counts here: even a null fromBlock or toBlock conflicts with blockHash,
    // whereas a null blockHash is treated as absent.
    if ((*object)->find("fromBlock") || (*object)->find("toBlock"))
      return invalidParams(Error("param 0: blockHash excludes fromBlock and toBlock"));
    auto hash = hashOf(*blockHash);
    if (!hash) return invalidParams(Error("param 0: blockHash: " + hash.error().text()));
    const auto height = ledger_.heightOfBlock(*hash);
    // Unlike getBlockByHash, an unknown block is an error here, so that it is not mistaken for a
    // block without logs.
    if (!height) return refused(Error("block " + hashText(*hash) + " not found"));
    from = to = *height;
  } else {
    QEL_PARAM(first, tagMember(**object, "fromBlock"));
    QEL_PARAM(last, tagMember(**object, "toBlock"));
    from = heightOf(*first);
    // Capped before the size check, so blocks that do not exist yet are not counted against the
    // limit.
    to = std::min(heightOf(*last), ledger_.height());
    // The first test keeps the unsigned subtraction from wrapping when the range is reversed or
    // starts beyond the chain. Blocks 0 to 9,999 are 10,000 blocks and pass; 0 to 10,000 is one
    // too many.
    if (from <= to && to - from >= kMaxLogBlocks)
      return invalidParams(Error("param 0: at most " + std::to_string(kMaxLogBlocks) +
                                 " blocks a query, asked for " + std::to_string(to - from + 1)));
  }
  JsonValue::Array logs;
  bool tooMany = false;
  ledger_.visitBlocks(from, to, [&](const chain::Block& block) {
    for (const auto& tx : block.Transactions) {
      if (tx.Input.empty()) continue;  // a native transfer logs nothing
      auto view = ethViewOf(tx);
      // A transaction that cannot be decoded is left out instead of failing the whole query.
      if (!view) continue;
      for (const auto& log : view->logs) {
        if (!filter->matches(log)) continue;
        // Tested before the push, so exactly kMaxLogs logs are still answered and only one more
        // match stops the walk. The flag is needed because a full list alone does not tell the two
        // cases apart.
        if (logs.size() == kMaxLogs) {
          tooMany = true;
          return false;
        }
        logs.push_back(logObject(log));
      }
    }
    return true;
  });
  if (tooMany)
    return refused(Error("query returns more than " + std::to_string(kMaxLogs) +
                         " logs: ask for fewer blocks"));
  return {std::move(logs), std::nullopt};
}

EthRpc::Answer EthRpc::call(std::string_view method, const JsonValue& params) const {
  using Method = Answer (EthRpc::*)(const EthRpcParams&) const;
  // Built once and shared by all calls. The keys are views of string literals, so they stay valid
  // for the life of the program. A new handler must be listed here to be reachable.
  static const std::map<std::string_view, Method> methods = {
      {"eth_blockNumber", &EthRpc::blockNumber},
      {"eth_getBalance", &EthRpc::getBalance},
      {"eth_getTransactionCount", &EthRpc::getTransactionCount},
      {"eth_estimateGas", &EthRpc::estimateGas},
      {"eth_call", &EthRpc::ethCall},
      {"eth_getCode", &EthRpc::getCode},
      {"eth_sendRawTransaction", &EthRpc::sendRawTransaction},
      {"eth_getTransactionByHash", &EthRpc::getTransactionByHash},
      {"eth_getTransactionReceipt", &EthRpc::getTransactionReceipt},
      {"eth_getBlockByNumber", &EthRpc::getBlockByNumber},
      {"eth_getBlockByHash", &EthRpc::getBlockByHash},
      {"eth_getLogs", &EthRpc::getLogs},
  };
  // The answers that need no state.
  static const std::map<std::string_view, std::string_view> constants = {
      {"eth_chainId", "0x9ff"},
      {"net_version", "2559"},
  };
  const EthRpcParams read(params);
  if (const auto found = methods.find(method); found != methods.end())
    return (this->*found->second)(read);
  // The two constants are one number in two notations: 0x9ff is 9*256 + 15*16 + 15 = 2559.
  // transactionObject writes the chain id as its own literal, so a change must be made there too.
  if (const auto found = constants.find(method); found != constants.end()) {
    QEL_PARAM(count, read.atMost(0));
    return {found->second, std::nullopt};
  }
  if (method == "web3_clientVersion") {
    QEL_PARAM(count, read.atMost(0));
    return {"qel-devnode/" + version_, std::nullopt};
  }
  if (method == "eth_gasPrice") {
    QEL_PARAM(count, read.atMost(0));
    return {eth::encodeQuantity(kSuggestedGasPrice), std::nullopt};
  }
  if (method == "eth_accounts") {  // the node signs nothing for its callers
    QEL_PARAM(count, read.atMost(0));
    return {JsonValue::Array(), std::nullopt};
  }
  if (method == "eth_syncing") {
    QEL_PARAM(count, read.atMost(0));
    return {false, std::nullopt};
  }
  return {nullptr, EthRpcError{kMethodNotFound, "method not found: " + std::string(method)}};
}

std::string EthRpc::handle(std::string_view body) const {
  const EthRpcBody read = readEthRpcBody(body);
  // A body refused as a whole gets a single error object with a null id, even if it was a batch.
  if (read.failure) return errorReply(nullptr, *read.failure);
  // Raw transactions first, then the rest: a read in the same batch sees
  // them. ethers sends a transaction in one batch with eth_blockNumber, and
  // counts a receipt's confirmations from that height.
  const auto sends = [](const EthRpcRequest& request) {
    return !request.invalid && request.method == "eth_sendRawTransaction";
  };
  // One slot for each request, at the same index, which lets the passes run out of order and still
  // reply in order. For [eth_blockNumber, eth_sendRawTransaction] the second is made first, yet
  // its reply stays second.
  std::vector<std::string> replies(read.requests.size());
  // Compared before each request is made, so the reply that crosses the limit is still sent in
  // full and later requests are turned down. Later means the order of processing: raw transactions
  // use up the allowance first.
  std::size_t replyBytes = 0;
  for (const bool sendPass : {true, false}) {
    for (std::size_t i = 0; i < read.requests.size(); ++i) {
      const EthRpcRequest& request = read.requests[i];
      if (sends(request) != sendPass) continue;
      std::string& reply = replies[i];
      // Invalid entries fall into the second pass, as their method was never read.
      if (request.invalid) {
        reply = errorReply(request.id, *request.invalid);
      } else if (replyBytes > kMaxBatchReplyBytes) {
        reply = errorReply(request.id,
                           EthRpcError{kRefused, "batch reply too large: request not made"});
      } else {
        const Answer answer = call(request.method, request.params);
        // Tested after the call, because a notification must still take effect. Its slot stays
        // empty.
        if (request.notification) continue;
        reply = answer.error ? errorReply(request.id, *answer.error)
                             : resultReply(request.id, answer.result);
      }
      replyBytes += reply.size();
    }
  }
  // An empty slot marks a request without an answer; real replies are never empty. This must wait
  // until both passes are done, as it shifts the indexes.
  std::erase_if(replies, [](const std::string& reply) { return reply.empty(); });
  // A single request is answered with a bare object, not an array of one.
  if (!read.batch) return replies.empty() ? std::string() : std::move(replies.front());
  // A batch of notifications alone gives an empty body, not "[]".
  if (replies.empty()) return {};
  std::string out = "[";
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (i > 0) out += ',';
    out += replies[i];
  }
  out += ']';
  return out;
}

}  // namespace qel::devnode
