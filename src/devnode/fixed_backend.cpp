/*
 * Answers the wallet rpcs from values prepared once. make signs a sample transfer, puts it in a
 * block and stores both already serialized; the query and lookup handlers then copy those members
 * into the response and ignore the request. The two send handlers parse their input but keep
 * nothing of it. Since no handler changes a member, calls need no lock between them.
 */
#include "devnode/fixed_backend.hpp"

#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "devnode/block_hash.hpp"
#include "devnode/rpc_status.hpp"
#include "eth/big_int.hpp"
#include "eth/eth_signature.hpp"
#include "eth/transaction_codec.hpp"
#include "node/conversions.hpp"

namespace qel::devnode {

Result<FixedBackend> FixedBackend::make(const Genesis& genesis) {
  // The transfer below reads keys[0] and keys[1]. They may differ in scheme, as the genesis lists
  // its secp256k1 keys before its ed25519 keys.
  if (genesis.keys.size() < 2) return Error("the fixed answers need at least two accounts");
  const DevKey& from = genesis.keys[0];
  chain::FinishedTransaction tx;
  tx.From = from.address;
  tx.To = genesis.keys[1].address;
  tx.Amount = kUnitsPerQel;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = kTransferGas;
  // The sender, recipient, amount and gas fields must be set before SignHash() is taken; the
  // signature is made over that hash.
  auto signature =
      chain::Sign(static_cast<std::uint8_t>(from.scheme), from.privateKey.view(), tx.SignHash());
  if (!signature) return signature.error();
  tx.Signature = std::move(*signature);
  tx.GasUsed = kTransferGas;
  tx.BlockNum = 1;

  chain::Block block;
  block.Height = 1;
  block.PrevHash = genesis.block.Hash;
  block.Miner = chain::ZeroAddress;
  block.GasLimit = kBlockGasLimit;
  block.GasUsed = tx.GasUsed;
  block.Transactions.push_back(tx);
  // The hash is taken once the block holds its transaction and its link to the genesis block, so
  // later changes to those fields would leave it stale.
  const Hash32 hash = blockHash(block);
  block.Hash = Bytes(hash.begin(), hash.end());

  FixedBackend backend;
  backend.balance_ = genesis.balanceUnits;
  const auto& tokens = genesis.state.tokens();
  // The answer is the whole supply of the first token, or 0 without tokens, padded to 32 bytes:
  // 100000 units end in 186a0 after leading zeros.
  const eth::BigInt units = tokens.empty() ? eth::BigInt(0) : tokens.begin()->second.totalSupply();
  backend.tokenBalance_ = crypto::toHex(eth::bigToPaddedBytes(units, 32));
  backend.transaction_ = fieldOf(tx.Serialize());
  backend.block_ = fieldOf(block.Serialize());
  return backend;
}

grpc::Status FixedBackend::GetBalance(const ::message::req_balance&,
                                      ::message::res_balance* response) {
  response->set_balance(balance_);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::GetAvailableBalance(const ::message::req_getAvailableBalance&,
                                               ::message::res_getAvailableBalance* response) {
  response->set_availablebalance(balance_);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::GetAddressNonceAt(const ::message::req_nonce&,
                                             ::message::respose_nonce* response) {
  // Stays 0 however many transactions were sent, as sending records nothing.
  response->set_nonce(0);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::GetMaxBlockHeight(const ::message::req_max_blockHeight&,
                                             ::message::res_max_blockHeight* response) {
  response->set_max_height(1);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::CallSmartContract(const ::message::req_call_contract&,
                                             ::message::res_call_contract* response) {
  response->set_result(tokenBalance_);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::SendTransaction(const ::message::req_transaction& request,
                                           ::message::res_transaction* response) {
  auto tx = node::signedTransactionFromRequest(request);
  if (!tx) return invalidArgument(tx.error());
  response->set_hash(tx->HashToString());
  return grpc::Status::OK;
}

grpc::Status FixedBackend::SendEthSignedRawTransaction(
    const ::message::req_eth_sign_transaction& request,
    ::message::res_eth_sign_transaction* response) {
  // Decoding is the only check: neither the chain id nor the sender is looked at.
  auto tx = eth::DecodeEthData(request.ethdata());
  if (!tx) return invalidArgument(tx.error());
  response->set_hash(crypto::toHex(eth::transactionHash(*tx)));
  return grpc::Status::OK;
}

grpc::Status FixedBackend::GetTxByHash(const ::message::req_tx_by_hash&,
                                       ::message::resp_tx_by_hash* response) {
  // Any hash gets this transfer, even one that a send call has just returned.
  response->set_data(transaction_);
  return grpc::Status::OK;
}

grpc::Status FixedBackend::GetBlockByNum(const ::message::req_block_by_number&,
                                         ::message::resp_block* response) {
  response->set_data(block_);
  return grpc::Status::OK;
}

}  // namespace qel::devnode
