/*
 * Builds a seeded development chain inside the test process, together with the signed requests
 * that drive it. The settings give a Genesis, a Ledger runs on that genesis, and a ChainBackend
 * answers calls from the same ledger, so a test can send through the backend and then inspect the
 * ledger directly. Requests are signed with keys from the genesis, and the caller supplies the
 * nonces, which start at 0 for each account and rise by one per accepted transfer. The query
 * helpers turn replies into plain values or chain types that tests can compare.
 */
#pragma once
// A small development chain in process, and the requests the wallet API
// would send to it, signed with the development keys.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chain/network.hpp"
#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "crypto/hex.hpp"
#include "devnode/chain_backend.hpp"
#include "devnode/genesis.hpp"
#include "devnode/ledger.hpp"
#include "eth/erc20.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "node/conversions.hpp"

namespace qel::devnode::testing {

// The fee is gas times gas price, and the transfers built here use kTransferGas for both: 21000 *
// 21000 = 441,000,000 units.
inline constexpr std::uint64_t kFee = kTransferGas * kTransferGas;  // gas price 21000
inline constexpr std::uint64_t kBalance = 1000 * kUnitsPerQel;

// Two accounts of each scheme (keys 0, 1 secp256k1; 2, 3 ed25519), 1000 Qel
// each, and one token "QDT" with 18 decimals and 1000 tokens held by key 0.
inline GenesisSettings smallSettings(std::string seed = "test seed") {
  GenesisSettings settings;
  settings.seed = std::move(seed);
  settings.secp256k1Accounts = 2;
  settings.ed25519Accounts = 2;
  settings.balanceUnits = kBalance;
  // The supply counts whole tokens, so 1000 with 18 decimals becomes 10^21 base units.
  settings.tokens = {{"QDT", 18, 1000}};
  return settings;
}

inline Genesis makeSmallGenesis(std::string seed = "test seed") {
  // The library setup and the network choice come before makeGenesis, so a test that starts from
  // this helper or from Chain needs no setup of its own.
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  return makeGenesis(smallSettings(std::move(seed))).value();
}

inline std::string text(const DevKey& key) {
  return key.address.String().value();
}

inline std::string hexText(const EvmAddress& address) {
  return "0x" + crypto::toHex(address);
}

// A native transfer as the wallet API sends it, signed with `signer`.
inline ::message::req_transaction nativeRequest(const DevKey& signer, const std::string& from,
                                                const std::string& to, std::uint64_t amount,
                                                std::uint64_t nonce) {
  chain::Transaction tx;
  // The sender's address is given apart from the signing key, so a test can also build a request
  // whose signer does not match its sender.
  tx.From = chain::NewAddrFromString(from).value();
  tx.To = chain::NewAddrFromString(to).value();
  tx.Amount = amount;
  tx.Nonce = nonce;
  // Limit and price are both kTransferGas, which is what makes the charged fee equal kFee.
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = kTransferGas;
  // SignHash is taken from the transaction as it stands, so every field must be set before this
  // point; a later change would break the signature.
  const auto signature =
      chain::Sign(static_cast<std::uint8_t>(signer.scheme), signer.privateKey.view(), tx.SignHash())
          .value();
  return node::transactionRequest(from, to, tx, signature.Serialize());
}

inline ::message::req_transaction nativeRequest(const DevKey& from, const DevKey& to,
                                                std::uint64_t amount, std::uint64_t nonce) {
  return nativeRequest(from, text(from), text(to), amount, nonce);
}

// The raw "0x" text of a token transfer signed with a secp256k1 key.
inline std::string tokenTransaction(const DevKey& signer, const EvmAddress& contract,
                                    const EvmAddress& to, const eth::BigInt& amount,
                                    std::uint64_t nonce, unsigned chainId = 2559) {
  eth::LegacyTx tx;
  tx.nonce = nonce;
  tx.gasPrice = kTransferGas;
  tx.gas = kTransferGas;
  // The transaction goes to the contract; the token's recipient and the amount travel only in the
  // call data.
  tx.to = contract;
  tx.data = eth::transferCallData(to, amount);
  // The chain id enters the signature, so passing another id gives a transaction signed for a
  // different chain.
  auto signedTx = eth::signTransaction(tx, chainId, signer.privateKey.view()).value();
  return "0x" + crypto::toHex(eth::encodeRlp(signedTx));
}

inline ::message::req_eth_sign_transaction tokenRequest(const std::string& ethFrom,
                                                        const std::string& raw) {
  ::message::req_eth_sign_transaction request;
  // The claimed sender is sent beside the raw transaction and is independent of the key that
  // signed it.
  request.set_ethfrom(ethFrom);
  request.set_ethdata(raw);
  return request;
}

// A ledger with a fixed clock behind a backend.
class Chain {
 public:
  explicit Chain(LedgerOptions options = {}, std::string seed = "test seed")
      : genesis(makeSmallGenesis(std::move(seed))) {
    // A clock chosen by the caller is kept. The fixed default makes block times, and so whole
    // blocks, repeat from run to run.
    if (!options.clock) options.clock = [] { return std::uint64_t{1700000000}; };
    ledger = std::make_unique<Ledger>(genesis, std::move(options));
    // The backend works on this very ledger, not on a copy, so effects of a call show up in both.
    backend = std::make_unique<ChainBackend>(*ledger);
  }

  const DevKey& key(std::size_t i) const { return genesis.keys.at(i); }
  const EvmAddress& token() const { return genesis.tokens.front().address; }

  // The reply, or the failed status.
  template <class Request>
  grpc::Status send(const Request& request, std::string* hash) {
    // The request type selects the rpc at compile time; anything other than a native request is
    // taken as a signed token transaction.
    if constexpr (std::is_same_v<Request, ::message::req_transaction>) {
      ::message::res_transaction reply;
      auto status = backend->SendTransaction(request, &reply);
      // The hash is copied whether or not the call succeeded, so check the returned status before
      // using it. A null pointer skips the copy.
      if (hash) *hash = reply.hash();
      return status;
    } else {
      ::message::res_eth_sign_transaction reply;
      auto status = backend->SendEthSignedRawTransaction(request, &reply);
      if (hash) *hash = reply.hash();
      return status;
    }
  }

  std::uint64_t balance(const std::string& address) {
    ::message::req_getAvailableBalance request;
    request.set_address(address);
    ::message::res_getAvailableBalance reply;
    // A failed call marks the test as failed but does not stop it; the value returned is then
    // whatever the reply holds.
    EXPECT_TRUE(backend->GetAvailableBalance(request, &reply).ok());
    return reply.availablebalance();
  }
  std::uint64_t nonce(const std::string& address) {
    ::message::req_nonce request;
    request.set_address(address);
    ::message::respose_nonce reply;
    EXPECT_TRUE(backend->GetAddressNonceAt(request, &reply).ok());
    return reply.nonce();
  }
  // The result digits of balanceOf, or the failed status's text.
  std::string tokenBalance(const EvmAddress& holder, const std::string& contract) {
    ::message::req_call_contract request;
    // Call data is the four-byte selector of balanceOf(address) and one 32-byte argument: the 24
    // zero digits are the 12 bytes that pad a 20-byte address on the left.
    request.set_inputcode("0x70a08231000000000000000000000000" + crypto::toHex(holder));
    request.set_origin(hexText(holder));
    request.set_contractaddress(contract);
    ::message::res_call_contract reply;
    const auto status = backend->CallSmartContract(request, &reply);
    return status.ok() ? reply.result() : status.error_message();
  }
  Result<chain::FinishedTransaction> lookUp(const std::string& hash,
                                            grpc::Status* status = nullptr) {
    ::message::req_tx_by_hash request;
    request.set_hash(hash);
    ::message::resp_tx_by_hash reply;
    const auto result = backend->GetTxByHash(request, &reply);
    // The Result keeps only the error text, so a test that needs the status code passes a pointer
    // here.
    if (status) *status = result;
    if (!result.ok()) return Error(result.error_message());
    return node::finishedTransactionFromResponse(reply);
  }
  Result<chain::Block> block(std::uint64_t height, grpc::Status* status = nullptr) {
    ::message::req_block_by_number request;
    request.set_height(height);
    ::message::resp_block reply;
    const auto result = backend->GetBlockByNum(request, &reply);
    if (status) *status = result;
    if (!result.ok()) return Error(result.error_message());
    return node::blockFromResponse(reply);
  }

  // Members are destroyed in reverse order, so the backend goes before the ledger it works on.
  // Keep this order.
  Genesis genesis;
  std::unique_ptr<Ledger> ledger;
  std::unique_ptr<ChainBackend> backend;
};

// The word of a token amount as balanceOf answers it.
inline std::string word(const eth::BigInt& value) {
  // Gives 64 hex digits without "0x": word(5) is 63 zeros followed by a 5.
  return crypto::toHex(eth::bigToPaddedBytes(value, 32));
}

// Turns whole tokens into base units for 18 decimals only: tokens(1000) is 10^21.
inline eth::BigInt tokens(unsigned whole) {
  return eth::BigInt(whole) * boost::multiprecision::pow(eth::BigInt(10), 18);
}

}  // namespace qel::devnode::testing
