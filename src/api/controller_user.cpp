/*
 * Answers each wallet request with the failure envelope: a handler reads the parameters it takes
 * into locals, then passes the same fixed text to ErrResponse as the envelope's data. The values
 * read are not used after that, and no handler awaits anything.
 */
#include "api/controller_user.hpp"

#include <cstdint>
#include <string>

#include "api/response.hpp"
#include "crypto/wipe.hpp"

namespace qel::api {
namespace {

// Until the wallet operations are in, each handler answers the failure
// envelope with this text after reading its parameters.
constexpr const char* kNotImplemented = "not implemented";

}  // namespace

boost::asio::awaitable<void> UserController::GetBalance() {
  [[maybe_unused]] const std::string address = getString("address");
  ErrResponse(*this, kNotImplemented);
  // With nothing awaited, this co_return is what makes the function a coroutine; without it no
  // awaitable would be returned.
  co_return;
}

boost::asio::awaitable<void> UserController::GetTokenBalance() {
  [[maybe_unused]] const std::string address = getString("address");
  [[maybe_unused]] const std::string contract = getString("contract");
  // Kept signed, the type tokenBalanceValue takes: there a dec of 3 divides by 1000 and a dec of
  // -2 multiplies by 100.
  [[maybe_unused]] const std::int64_t dec = getInt64("dec");
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::GetNonce() {
  [[maybe_unused]] const std::string address = getString("address");
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::SendTransactionQel() {
  [[maybe_unused]] const std::string fromAddr = getString("fromAddr");
  [[maybe_unused]] const std::string toAddr = getString("toAddr");
  // Goes straight into a SecretText, unlike the other texts; keep it out of plain strings and of
  // the reply.
  [[maybe_unused]] crypto::SecretText pri(getString("pri"));
  [[maybe_unused]] const std::string amount = getString("amount");
  // Read as signed, then converted modulo 2^64: 0 to 2^63 - 1 stay as they are, while -1 becomes
  // 2^64 - 1.
  [[maybe_unused]] const auto nonce = static_cast<std::uint64_t>(getInt64("nonce"));
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::SendTransactionToken() {
  [[maybe_unused]] const std::string fromAddr = getString("fromAddr");
  [[maybe_unused]] const std::string toAddr = getString("toAddr");
  [[maybe_unused]] crypto::SecretText pri(getString("pri"));
  [[maybe_unused]] const std::string amount = getString("amount");
  [[maybe_unused]] const std::string contract = getString("contract");
  [[maybe_unused]] const auto nonce = static_cast<std::uint64_t>(getInt64("nonce"));
  [[maybe_unused]] const std::int64_t dec = getInt64("dec");
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::GetTxByBlock() {
  // Converted like the nonces above, so a negative number becomes a very large one.
  [[maybe_unused]] const auto blockNum = static_cast<std::uint64_t>(getInt64("blockNum"));
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::GetTxByHash() {
  [[maybe_unused]] const std::string hash = getString("hash");
  ErrResponse(*this, kNotImplemented);
  co_return;
}

boost::asio::awaitable<void> UserController::GetMaxBlock() {
  ErrResponse(*this, kNotImplemented);
  co_return;
}

}  // namespace qel::api
