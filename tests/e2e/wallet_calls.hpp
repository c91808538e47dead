#pragma once
// The API calls the end-to-end tests make again and again, on a running
// Stack: transfers from a dev account, and the queries that check them.

#include <cstdint>
#include <string>

#include "stack.hpp"

namespace qel::e2e {

// SendTransactionQel from `from` with its own key unless `pri` is given.
ApiReply sendQel(Stack& stack, const DevAccount& from, const std::string& to,
                 const std::string& amount, std::int64_t nonce, const std::string& pri = {});
// SendTransactionToken of the node's first token (18 decimals).
ApiReply sendToken(Stack& stack, const DevAccount& from, const std::string& to,
                   const std::string& amount, std::int64_t nonce, const std::string& pri = {});

std::string balance(Stack& stack, const std::string& address);
// Of the node's first token, 18 decimals.
std::string tokenBalance(Stack& stack, const std::string& address);
std::int64_t nonce(Stack& stack, const std::string& address);
std::int64_t height(Stack& stack);

// The exact unit count, asked of the node itself (0 when it does not answer).
std::uint64_t nodeBalance(const Stack& stack, const std::string& address);

}  // namespace qel::e2e
