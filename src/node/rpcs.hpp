/*
 * Keeps the rpc list in one macro, from which the preprocessor builds a traits struct for each rpc
 * and the array of rpc names, so the two can't drift apart. A row gives its messages without a
 * namespace, and whoever expands it puts ::message:: in front. qel_client.hpp and qel_client.cpp
 * expand the same rows to declare and define three forms of each call, and they turn the row's
 * name into the text that picks the deadline and reaches the call observer.
 */
#pragma once
// The 29 rpcs of service Greeter, in schema order, as one table:
// X(name, request message, response message). The client, the fake node of
// the tests and the development node expand it instead of listing the rpcs
// again. Each rpc also has a traits type qel::node::rpc::<name>.

#include <array>
#include <string_view>

#include "message.grpc.pb.h"

// A row's name is pasted into PrepareAsync<name> on the generated stub, and its messages must
// exist in message.grpc.pb.h, so spellings such as respose_nonce have to stay as the schema has
// them. A new rpc that submits a transaction also needs its name in submitsTransaction, or it runs
// under callDeadline instead of transferDeadline. Messages repeat between rows (req_transaction
// serves three), so an expansion may define something per rpc name but not per message.
#define QEL_NODE_RPCS(X)                                                             \
  X(GetBalance, req_balance, res_balance)                                            \
  X(SendTransaction, req_transaction, res_transaction)                               \
  X(SendLockTransaction, req_transaction, res_transaction)                           \
  X(SendUnlockTransaction, req_transaction, res_transaction)                         \
  X(GetBlockByNum, req_block_by_number, resp_block)                                  \
  X(GetTxByHash, req_tx_by_hash, resp_tx_by_hash)                                    \
  X(GetAddressNonceAt, req_nonce, respose_nonce)                                     \
  X(GetBlockByHash, req_block_by_hash, resp_block_date)                              \
  X(GetMaxBlockHeight, req_max_blockHeight, res_max_blockHeight)                     \
  X(GetAllFreezeBalance, req_balance, res_balance)                                   \
  X(GetSingleFreezeBalance, req_sign_balance, res_balance)                           \
  X(GetBasePledge, req_basePledge, resp_basePledge)                                  \
  X(CreateToken, req_token_create, hashMsg)                                          \
  X(MintToken, req_token_create, hashMsg)                                            \
  X(SendToken, req_token_transaction, resp_token_transaction)                        \
  X(GetBalanceToken, req_token_balance, resp_token_balance)                          \
  X(GetETHAddress, req_qel_address, res_eth_address)                                 \
  X(GetQELAddress, req_eth_address, res_qel_address)                                 \
  X(SendEthSignedRawTransaction, req_eth_sign_transaction, res_eth_sign_transaction) \
  X(CallSmartContract, req_call_contract, res_call_contract)                         \
  X(GetCode, req_evm_getcode, res_evm_getcode)                                       \
  X(GetStorageAt, req_getstorage, res_getstorage)                                    \
  X(GetLogs, req_logs, res_logs)                                                     \
  X(SendSignedPledgeTransaction, req_pledge_transaction, res_pledge_transaction)     \
  X(GetTotalPledge, req_qel_address, res_pledge)                                     \
  X(GetWholeNetworkPledge, req_wholeNetworkPledge, res_wholeNetworkPledge)           \
  X(GetAvailableBalance, req_getAvailableBalance, res_getAvailableBalance)           \
  X(GetHasherPerSecond, req_hasher_per_second, res_hasher_per_second)                \
  X(WithdrawToEthaddr, req_WithdrawToEthaddr, res_WithdrawToEthaddr)

namespace qel::node {

namespace rpc {
// For GetBalance this gives rpc::GetBalance with Request = ::message::req_balance, Response =
// ::message::res_balance and name "GetBalance".
#define QEL_NODE_RPC_TRAITS(Name, Req, Resp)        \
  struct Name {                                     \
    using Request = ::message::Req;                 \
    using Response = ::message::Resp;               \
    static constexpr std::string_view name = #Name; \
  };
QEL_NODE_RPCS(QEL_NODE_RPC_TRAITS)
#undef QEL_NODE_RPC_TRAITS
}  // namespace rpc

// The rpc names in schema order.
inline constexpr std::array rpcNames = {
#define QEL_NODE_RPC_NAME(Name, Req, Resp) std::string_view(#Name),
    QEL_NODE_RPCS(QEL_NODE_RPC_NAME)
#undef QEL_NODE_RPC_NAME
};

// The gRPC method path of every rpc starts with this.
inline constexpr std::string_view methodPathPrefix = "/message.Greeter/";

}  // namespace qel::node
