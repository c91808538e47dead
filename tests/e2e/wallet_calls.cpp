/*
 * Calls the Stack's API by method name, with all parameters passed as text; transfers hand back
 * the whole ApiReply, queries only its text or number. Both token calls take their contract from
 * the front of stack.tokens(), so a transfer and the balance that checks it concern the same
 * token. nodeBalance leaves the API aside and asks the node over gRPC, on a channel made for that
 * one call.
 */
#include "wallet_calls.hpp"

#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "support/blocking_rpcs.hpp"

namespace qel::e2e {

namespace blocking = qel::test::blocking;

ApiReply sendQel(Stack& stack, const DevAccount& from, const std::string& to,
                 const std::string& amount, std::int64_t nonce, const std::string& pri) {
  // An empty `pri` means the sender's own key, so a test can pass a foreign key but not an empty
  // one.
  return stack.get("SendTransactionQel", {{"fromAddr", from.address},
                                          {"toAddr", to},
                                          {"pri", pri.empty() ? from.pri : pri},
                                          {"amount", amount},
                                          {"nonce", std::to_string(nonce)}});
}

ApiReply sendToken(Stack& stack, const DevAccount& from, const std::string& to,
                   const std::string& amount, std::int64_t nonce, const std::string& pri) {
  // front() is taken unchecked, so the stack must have at least one token.
  return stack.get("SendTransactionToken", {{"fromAddr", from.address},
                                            {"toAddr", to},
                                            {"pri", pri.empty() ? from.pri : pri},
                                            {"amount", amount},
                                            {"contract", stack.tokens().front().contract},
                                            {"nonce", std::to_string(nonce)},
                                            {"dec", "18"}});
}

std::string balance(Stack& stack, const std::string& address) {
  return stack.get("GetBalance", {{"address", address}}).text();
}

std::string tokenBalance(Stack& stack, const std::string& address) {
  return stack
      .get("GetTokenBalance",
           {{"address", address}, {"contract", stack.tokens().front().contract}, {"dec", "18"}})
      .text();
}

std::int64_t nonce(Stack& stack, const std::string& address) {
  return stack.get("GetNonce", {{"address", address}}).number();
}

std::int64_t height(Stack& stack) {
  return stack.get("GetMaxBlock", {}).number();
}

std::uint64_t nodeBalance(const Stack& stack, const std::string& address) {
  node::QelClient client(node::makeChannel(stack.nodeEndpoint()));
  ::message::req_getAvailableBalance request;
  request.set_address(address);
  auto reply = blocking::GetAvailableBalance(client, request);
  // A 0 stands for an empty account as well as a failed call.
  return reply.ok() ? reply->availablebalance() : 0;
}

}  // namespace qel::e2e
