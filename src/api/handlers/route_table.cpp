/*
 * Fills the router from one constant table that ties each path to its mapping and to a
 * UserController member function, then sets options on the paths just added. The first step that
 * fails ends the work with its error; nothing here takes back the routes added before it.
 */
#include "api/handlers/route_table.hpp"

#include "api/handlers/user_controller.hpp"

namespace qel::api {

Status registerRoutes(Router& router, const node::QelClient& qelClient, bool acceptFormBody) {
  struct Entry {
    const char* path;
    const char* mapping;
    boost::asio::awaitable<void> (UserController::*handler)();
  };
  // A new route needs a row here, and its path in the list further down as well if it is to take
  // forms.
  static constexpr Entry kRoutes[] = {
      {"/api/GetBalance", "GET:GetBalance", &UserController::GetBalance},
      {"/api/GetTokenBalance", "GET:GetTokenBalance", &UserController::GetTokenBalance},
      {"/api/GetNonce", "GET:GetNonce", &UserController::GetNonce},
      {"/api/SendTransactionQel", "GET:SendTransactionQel", &UserController::SendTransactionQel},
      {"/api/SendTransactionToken", "GET:SendTransactionToken",
       &UserController::SendTransactionToken},
      {"/api/GetTxByBlock", "GET:GetTxByBlock", &UserController::GetTxByBlock},
      {"/api/GetTxByHash", "GET:GetTxByHash", &UserController::GetTxByHash},
      {"/api/GetMaxBlock", "GET:GetMaxBlock", &UserController::GetMaxBlock},
      // Transfers signed elsewhere: the service never holds the key.
      {"/api/BuildTransactionQel", "GET:BuildTransactionQel", &UserController::BuildTransactionQel},
      {"/api/SubmitTransactionQel", "GET:SubmitTransactionQel",
       &UserController::SubmitTransactionQel},
      {"/api/BuildTransactionToken", "GET:BuildTransactionToken",
       &UserController::BuildTransactionToken},
      {"/api/SubmitTransactionToken", "GET:SubmitTransactionToken",
       &UserController::SubmitTransactionToken},
  };
  // Runs before the calls below, which refer to these routes by path.
  for (const Entry& entry : kRoutes)
    QEL_TRY(router.add(entry.path, entry.mapping, controllerRoute(entry.handler, qelClient)));
  // A block's listing grows with the block.
  QEL_TRY(router.expectLargeReplies("/api/GetTxByBlock"));
  // Only the six routes that send, build or submit a transfer are opened to forms; the queries and
  // lookups keep their GET mapping either way.
  if (acceptFormBody) {
    QEL_TRY(router.acceptForm("/api/SendTransactionQel"));
    QEL_TRY(router.acceptForm("/api/SendTransactionToken"));
    for (const char* path : {"/api/BuildTransactionQel", "/api/SubmitTransactionQel",
                             "/api/BuildTransactionToken", "/api/SubmitTransactionToken"})
      QEL_TRY(router.acceptForm(path));
  }
  return okStatus();
}

}  // namespace qel::api
