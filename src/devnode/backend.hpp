#pragma once
// What answers the rpcs of service Greeter: one method per rpc, called on a
// gRPC thread with the request, filling the response. A method that is not
// overridden answers UNIMPLEMENTED "<rpc> is not offered by the development
// node". Implementations are safe to call from many threads at once and
// must not block for long (they run without a thread of their own).

#include <grpcpp/support/status.h>

#include <string>

#include "node/rpcs.hpp"

namespace qel::devnode {

class Backend {
 public:
  virtual ~Backend() = default;

#define QEL_DEVNODE_BACKEND_METHOD(Name, Req, Resp)                                             \
  virtual grpc::Status Name(const ::message::Req& /*request*/, ::message::Resp* /*response*/) { \
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED,                                        \
                        #Name " is not offered by the development node");                       \
  }
  QEL_NODE_RPCS(QEL_DEVNODE_BACKEND_METHOD)
#undef QEL_DEVNODE_BACKEND_METHOD
};

// The eight rpcs the wallet API service calls, and GetBalance beside them:
// every backend answers these.
#define QEL_DEVNODE_WALLET_RPCS(X)                                                   \
  X(GetBalance, req_balance, res_balance)                                            \
  X(SendTransaction, req_transaction, res_transaction)                               \
  X(GetBlockByNum, req_block_by_number, resp_block)                                  \
  X(GetTxByHash, req_tx_by_hash, resp_tx_by_hash)                                    \
  X(GetAddressNonceAt, req_nonce, respose_nonce)                                     \
  X(GetMaxBlockHeight, req_max_blockHeight, res_max_blockHeight)                     \
  X(SendEthSignedRawTransaction, req_eth_sign_transaction, res_eth_sign_transaction) \
  X(CallSmartContract, req_call_contract, res_call_contract)                         \
  X(GetAvailableBalance, req_getAvailableBalance, res_getAvailableBalance)

// Declares, in a class derived from Backend, the method of one rpc.
#define QEL_DEVNODE_ANSWERS(Name, Req, Resp) \
  grpc::Status Name(const ::message::Req& request, ::message::Resp* response) override;

}  // namespace qel::devnode
