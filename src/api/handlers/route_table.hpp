#pragma once
// The service's route table: eight GET routes under "/api/", each run on a
// fresh UserController.

#include "api/http/router.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// Adds, in this order: GetBalance, GetTokenBalance, GetNonce,
// SendTransactionQel, SendTransactionToken, GetTxByBlock, GetTxByHash,
// GetMaxBlock, each as path "/api/<name>" with mapping "GET:<name>". With
// `acceptFormBody` the two transfers also take POST forms, so that a key
// need not travel in a URL. The client must outlive the router.
Status registerRoutes(Router& router, const node::QelClient& qelClient,
                      bool acceptFormBody = false);

}  // namespace qel::api
