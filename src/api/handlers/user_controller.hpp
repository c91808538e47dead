#pragma once
// UserController: the handlers of the wallet API: the eight routes, and
// the four of transfers signed elsewhere (no private key). A fresh object per
// request; each handler reads its query parameters (all first, in the order
// of the route table), runs its one operation, and ends with exactly one
// TxObjectResponse or ErrResponse (api/handlers/envelope.hpp).

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "api/http/controller.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// baseController: the service's controller base; it adds nothing to the
// frame's controller.
class baseController : public Controller {
 public:
  using Controller::Controller;
};

// Its node calls go through a client of its own on the shared one, which
// notes how they end. A handler replies once its calls have ended: the reply
// carries the first failure's code (api/handlers/node_error.hpp) and what
// the answers took while they were read.
class UserController : public baseController {
 public:
  // The queries' and lookups' node calls are cancelled when the request's
  // client goes. A transfer's never is: once sent, the node may apply it
  // whatever becomes of the client, so it runs to its end and only its
  // reply is dropped.
  UserController(ControllerContext& context, const node::QelClient& client)
      : baseController(context),
        qelClient_(client.cancelledBy(context.stopToken()), nodeCalls_),
        transferClient_(client, nodeCalls_) {}
  UserController(const UserController&) = delete;
  UserController& operator=(const UserController&) = delete;

  boost::asio::awaitable<void> GetBalance();
  boost::asio::awaitable<void> GetTokenBalance();
  boost::asio::awaitable<void> GetNonce();
  boost::asio::awaitable<void> SendTransactionQel();
  boost::asio::awaitable<void> SendTransactionToken();
  boost::asio::awaitable<void> GetTxByBlock();
  boost::asio::awaitable<void> GetTxByHash();
  boost::asio::awaitable<void> GetMaxBlock();
  boost::asio::awaitable<void> BuildTransactionQel();
  boost::asio::awaitable<void> SubmitTransactionQel();
  boost::asio::awaitable<void> BuildTransactionToken();
  boost::asio::awaitable<void> SubmitTransactionToken();

 protected:
  void completeReply(HttpReply& reply) override;

 private:
  node::CallRecord nodeCalls_;  // before the clients, which record into it
  const node::QelClient qelClient_;
  const node::QelClient transferClient_;
};

}  // namespace qel::api
