#pragma once
// The 29 rpcs of service Greeter, in schema order, as one table:
//   X(name, request message, response message, kind, dev node)
// kind: Read (queries and lookups) or Submit (hands the node a transaction
// to apply; the client gives these their own deadline, since one cut off
// may still be applied).
// dev node: which backends of the development node answer it: All (the
// chain and the fixed answers), Chain (the chain backend only), or None
// (every backend answers UNIMPLEMENTED).
// The client, the fake node of the tests and the development node expand it
// instead of listing the rpcs again; an expander that needs only the first
// columns takes the rest as "...". Each rpc also has a traits type
// qel::node::rpc::<name>.

#include <array>
#include <string_view>

#include "message.grpc.pb.h"

#define QEL_NODE_RPCS(X)                                                                          \
  X(GetBalance, req_balance, res_balance, Read, All)                                              \
  X(SendTransaction, req_transaction, res_transaction, Submit, All)                               \
  X(SendLockTransaction, req_transaction, res_transaction, Submit, None)                          \
  X(SendUnlockTransaction, req_transaction, res_transaction, Submit, None)                        \
  X(GetBlockByNum, req_block_by_number, resp_block, Read, All)                                    \
  X(GetTxByHash, req_tx_by_hash, resp_tx_by_hash, Read, All)                                      \
  X(GetAddressNonceAt, req_nonce, respose_nonce, Read, All)                                       \
  X(GetBlockByHash, req_block_by_hash, resp_block_date, Read, Chain)                              \
  X(GetMaxBlockHeight, req_max_blockHeight, res_max_blockHeight, Read, All)                       \
  X(GetAllFreezeBalance, req_balance, res_balance, Read, None)                                    \
  X(GetSingleFreezeBalance, req_sign_balance, res_balance, Read, None)                            \
  X(GetBasePledge, req_basePledge, resp_basePledge, Read, None)                                   \
  X(CreateToken, req_token_create, hashMsg, Submit, None)                                         \
  X(MintToken, req_token_create, hashMsg, Submit, None)                                           \
  X(SendToken, req_token_transaction, resp_token_transaction, Submit, None)                       \
  X(GetBalanceToken, req_token_balance, resp_token_balance, Read, None)                           \
  X(GetETHAddress, req_qel_address, res_eth_address, Read, Chain)                                 \
  X(GetQELAddress, req_eth_address, res_qel_address, Read, Chain)                                 \
  X(SendEthSignedRawTransaction, req_eth_sign_transaction, res_eth_sign_transaction, Submit, All) \
  X(CallSmartContract, req_call_contract, res_call_contract, Read, All)                           \
  X(GetCode, req_evm_getcode, res_evm_getcode, Read, None)                                        \
  X(GetStorageAt, req_getstorage, res_getstorage, Read, None)                                     \
  X(GetLogs, req_logs, res_logs, Read, None)                                                      \
  X(SendSignedPledgeTransaction, req_pledge_transaction, res_pledge_transaction, Submit, None)    \
  X(GetTotalPledge, req_qel_address, res_pledge, Read, None)                                      \
  X(GetWholeNetworkPledge, req_wholeNetworkPledge, res_wholeNetworkPledge, Read, None)            \
  X(GetAvailableBalance, req_getAvailableBalance, res_getAvailableBalance, Read, All)             \
  X(GetHasherPerSecond, req_hasher_per_second, res_hasher_per_second, Read, None)                 \
  X(WithdrawToEthaddr, req_WithdrawToEthaddr, res_WithdrawToEthaddr, Submit, None)

namespace qel::node {

enum class RpcKind { Read, Submit };
enum class DevNode { All, Chain, None };

namespace rpc {
#define QEL_NODE_RPC_TRAITS(Name, Req, Resp, Kind, Answer)          \
  struct Name {                                                     \
    using Request = ::message::Req;                                 \
    using Response = ::message::Resp;                               \
    static constexpr std::string_view name = #Name;                 \
    static constexpr RpcKind kind = RpcKind::Kind;                  \
    static constexpr node::DevNode devNode = node::DevNode::Answer; \
  };
QEL_NODE_RPCS(QEL_NODE_RPC_TRAITS)
#undef QEL_NODE_RPC_TRAITS
}  // namespace rpc

// The rpc names in schema order.
inline constexpr std::array rpcNames = {
#define QEL_NODE_RPC_NAME(Name, ...) std::string_view(#Name),
    QEL_NODE_RPCS(QEL_NODE_RPC_NAME)
#undef QEL_NODE_RPC_NAME
};

// The gRPC method path of every rpc starts with this.
inline constexpr std::string_view methodPathPrefix = "/message.Greeter/";

}  // namespace qel::node
