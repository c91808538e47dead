// State transitions of the development chain, through the rpc handlers but
// without a network.
#include "devnode/chain_backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "devnode_fixture.hpp"
#include "eth/erc20.hpp"
#include "eth/evm_contract.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

// Indexes into the chain's development keys: who pays and who receives.
struct SchemeCase {
  const char* name;
  std::size_t from, to;
};

// Keys 0 and 1 are secp256k1, 2 and 3 ed25519; transfers go across schemes.
constexpr SchemeCase kSchemes[] = {{"secp256k1", 0, 2}, {"ed25519", 2, 1}};

// Follows one transfer through everything it touches: both balances, the sender's nonce, the
// record found by hash, and the block. Each scheme gets its own chain, so nonce 0 and height 0
// hold at the start of both rounds.
TEST(ChainBackend, NativeTransferOfEachSchemeMovesBalancesAndIsRecorded) {
  for (const auto& c : kSchemes) {
    SCOPED_TRACE(c.name);
    Chain chain;
    const DevKey& from = chain.key(c.from);
    const DevKey& to = chain.key(c.to);
    const std::uint64_t amount = 150'000'000'000;  // 1.5 Qel
    std::string hash;
    ASSERT_TRUE(chain.send(nativeRequest(from, to, amount, 0), &hash).ok());

    EXPECT_EQ(hash.size(), 64u);
    // The sender pays the fee on top of the amount, and the recipient gets the amount in full.
    EXPECT_EQ(chain.balance(text(from)), kBalance - amount - kFee);
    EXPECT_EQ(chain.balance(text(to)), kBalance + amount);
    EXPECT_EQ(chain.nonce(text(from)), 1u);
    // Receiving does not advance a nonce.
    EXPECT_EQ(chain.nonce(text(to)), 0u);
    // With the default options an accepted transfer is sealed at once into its own block.
    EXPECT_EQ(chain.ledger->height(), 1u);

    auto tx = chain.lookUp(hash);
    ASSERT_TRUE(tx.ok()) << tx.error().text();
    // Computes the hash again from the record that was read back, so the text handed out on
    // sending must describe the same transaction.
    EXPECT_EQ(tx->HashToString(), hash);
    EXPECT_EQ(tx->From, from.address);
    EXPECT_EQ(tx->To, to.address);
    EXPECT_EQ(tx->Amount, amount);
    EXPECT_EQ(tx->Type, kTxTypeTransfer);
    EXPECT_EQ(tx->GasUsed, kTransferGas);
    EXPECT_EQ(tx->BlockNum, 1u);
    // Relies on the key scheme and the signature type using the same numbers.
    EXPECT_EQ(tx->Signature.SigType, static_cast<std::uint8_t>(from.scheme));

    auto block = chain.block(1);
    ASSERT_TRUE(block.ok()) << block.error().text();
    ASSERT_EQ(block->Transactions.size(), 1u);
    EXPECT_EQ(block->Transactions[0], *tx);
    // Block 1 is tied to the genesis block by its hash.
    EXPECT_EQ(block->PrevHash, chain.genesis.block.Hash);
    EXPECT_EQ(block->Timestamp, 1700000000u);
    EXPECT_EQ(block->GasUsed, kTransferGas);
  }
}

TEST(ChainBackend, RefusesWrongNoncesForeignKeysAndOverspending) {
  Chain chain;
  const DevKey& a = chain.key(0);
  const DevKey& b = chain.key(1);
  const DevKey& edA = chain.key(2);
  const DevKey& edB = chain.key(3);
  // Moves the first account's nonce to 1, which leaves room for a nonce that is too low as well as
  // one that is too high. The ed25519 accounts stay at 0.
  ASSERT_TRUE(chain.send(nativeRequest(a, b, 1, 0), nullptr).ok());

  struct Case {
    const char* name;
    ::message::req_transaction request;
    grpc::StatusCode code;
    std::string text;
  };
  // The foreign key cases name one account as sender but sign with another's key, with a nonce
  // that would be right. The overspend asks for kBalance - kFee + 1, which with the fee is exactly
  // one unit too much. In the last case amount plus fee does not fit 64 bits, so the text says
  // "more than" the largest number instead of a wrapped sum.
  const Case cases[] = {
      {"nonce too low", nativeRequest(a, b, 1, 0), grpc::StatusCode::FAILED_PRECONDITION,
       "nonce too low: expected 1, got 0"},
      {"nonce too high", nativeRequest(a, b, 1, 5), grpc::StatusCode::FAILED_PRECONDITION,
       "nonce too high: expected 1, got 5"},
      {"secp256k1 key of another account", nativeRequest(b, text(a), text(b), 1, 1),
       grpc::StatusCode::INVALID_ARGUMENT, "invalid signature: signature verification failed"},
      {"ed25519 key of another account", nativeRequest(edB, text(edA), text(b), 1, 0),
       grpc::StatusCode::INVALID_ARGUMENT, "invalid signature: ed25519 signature failed to verify"},
      {"overspend", nativeRequest(edA, b, kBalance - kFee + 1, 0),
       grpc::StatusCode::FAILED_PRECONDITION,
       "insufficient balance: need " + std::to_string(kBalance + 1) + " units, have " +
           std::to_string(kBalance)},
      {"amount and fee overflow", nativeRequest(edA, b, 18446744073709551615u, 0),
       grpc::StatusCode::FAILED_PRECONDITION,
       "insufficient balance: need more than 18446744073709551615 units, have " +
           std::to_string(kBalance)},
  };
  for (const auto& c : cases) {
    const auto status = chain.send(c.request, nullptr);
    EXPECT_EQ(status.error_code(), c.code) << c.name;
    EXPECT_EQ(status.error_message(), c.text) << c.name;
  }
  // Nothing of the refused transfers was applied.
  EXPECT_EQ(chain.nonce(text(a)), 1u);
  // Neither the bad signature nor the two overspends may use up the nonce.
  EXPECT_EQ(chain.nonce(text(edA)), 0u);
  EXPECT_EQ(chain.balance(text(edA)), kBalance);
  EXPECT_EQ(chain.ledger->height(), 1u);
}

TEST(ChainBackend, RefusesMalformedTransfers) {
  Chain chain;
  const DevKey& a = chain.key(0);
  const DevKey& b = chain.key(1);
  // Each request starts out valid and is then changed in one field after signing.
  auto badFrom = nativeRequest(a, b, 1, 0);
  badFrom.set_from("Qel0abc");
  auto badTo = nativeRequest(a, b, 1, 0);
  // Keeps the length and changes only the prefix, so the length check passes and the network check
  // refuses it.
  badTo.set_to("leQ0" + text(b).substr(4));
  auto badSign = nativeRequest(a, b, 1, 0);
  // A CBOR byte string of length 0: well-formed, but with no signature in it.
  badSign.set_sign("\x40");
  auto withInput = nativeRequest(a, b, 1, 0);
  // The signature does not cover this input either, so the expected text also shows that the input
  // is checked before the signature.
  withInput.set_input("{}");
  auto lowGas = nativeRequest(a, b, 1, 0);
  lowGas.set_gaslimit(20999);  // also breaks the signature, which is checked first
  struct Case {
    // Refers to the local requests above, which outlive the table.
    const ::message::req_transaction& request;
    std::string text;
  };
  const Case cases[] = {
      {badFrom, "invalid address: From: invalid address string length"},
      {badTo, "invalid address: To: unknow address network"},
      {badSign, "invalid signature: string is empty"},
      {withInput, "native transfer input must be empty"},
      {lowGas, "invalid signature: signature verification failed"},
  };
  for (const auto& c : cases) {
    const auto status = chain.send(c.request, nullptr);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << c.text;
    EXPECT_EQ(status.error_message(), c.text);
  }
}

// Goes straight to the ledger, without a signature. Through the handler a lowered gas limit would
// already fail the signature check, and this refusal could not be seen.
TEST(ChainBackend, RefusesATransferBelowTheIntrinsicGas) {
  Chain chain;
  const DevKey& a = chain.key(0);
  chain::SignedTransaction tx;
  tx.From = a.address;
  tx.To = chain.key(1).address;
  tx.GasLimit = 20999;
  auto refused = chain.ledger->submitTransfer(tx);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "intrinsic gas too low: want at least 21000, got 20999");
}

// Follows a token transfer sent as a signed Ethereum transaction: token balances, the native fee
// and nonce, the chain's own record, and the Ethereum data and log kept inside that record.
TEST(ChainBackend, TokenTransferMovesTokensAndRecordsItsTransferLog) {
  Chain chain;
  const DevKey& holder = chain.key(0);
  const DevKey& recipient = chain.key(1);
  const std::string contract = eth::checksumAddress(chain.token());
  const eth::BigInt amount = tokens(3) / 2;  // 1.5 tokens
  const std::string raw = tokenTransaction(holder, chain.token(), recipient.account, amount, 0);
  std::string hash;
  // The sender in "0x" form, in capitals: letter case does not matter.
  std::string ethFrom = "0x" + crypto::toHex(holder.account);
  // Starts behind the "0x", so the x of the prefix stays in lower case.
  std::transform(ethFrom.begin() + 2, ethFrom.end(), ethFrom.begin() + 2,
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  const auto status = chain.send(tokenRequest(ethFrom, raw), &hash);
  ASSERT_TRUE(status.ok()) << status.error_message();

  // The holder starts with 1000 tokens. Balances come back as 32-byte words in hex, hence the
  // comparison with word().
  EXPECT_EQ(chain.tokenBalance(holder.account, contract), word(tokens(1000) - amount));
  EXPECT_EQ(chain.tokenBalance(recipient.account, contract), word(amount));
  EXPECT_EQ(chain.nonce(text(holder)), 1u);
  // In native units the sender pays the fee and nothing else, because the amount moves inside the
  // contract.
  EXPECT_EQ(chain.balance(text(holder)), kBalance - kFee);

  auto tx = chain.lookUp(hash);
  ASSERT_TRUE(tx.ok()) << tx.error().text();
  EXPECT_EQ(tx->Type, kTxTypeEvmCall);
  EXPECT_EQ(tx->From, holder.address);
  // The transaction is addressed to the contract; the recipient appears in the log below. For the
  // same reason Amount is 0 even though tokens move.
  EXPECT_EQ(tx->To, *chain::newAddress(0, chain.token()));
  EXPECT_EQ(tx->Amount, 0u);
  EXPECT_EQ(tx->Signature.Data.size(), 65u);

  // The Ethereum hash finds the same record.
  const auto ethTx = eth::decodeRlp(*crypto::fromHex(raw.substr(2))).value();
  // A token transfer can be looked up by two hashes, the chain's own and the Ethereum one with
  // "0x".
  auto byEthHash = chain.lookUp("0x" + crypto::toHex(eth::transactionHash(ethTx)));
  ASSERT_TRUE(byEthHash.ok());
  EXPECT_EQ(*byEthHash, *tx);

  // Input holds the encoded Ethereum side of the transfer: the raw transaction text as it was
  // sent, the outcome and the logs.
  auto evm = eth::DecodeEvmData(tx->Input);
  ASSERT_TRUE(evm.ok()) << evm.error().text();
  EXPECT_EQ(evm->EthData, raw);
  EXPECT_TRUE(evm->Status);
  EXPECT_EQ(evm->Origin, holder.account);
  EXPECT_EQ(evm->ContractAddr, chain.token());
  ASSERT_EQ(evm->Logs.size(), 1u);
  const eth::EvmLog& log = *evm->Logs[0];
  EXPECT_EQ(log.Address, chain.token());
  ASSERT_EQ(log.Topics.size(), 3u);
  EXPECT_EQ("0x" + crypto::toHex(log.Topics[0]), eth::kTransferEventSignature);
  // A topic is 32 bytes, so a 20-byte account is padded on the left with 12 zero bytes, 24 hex
  // digits.
  EXPECT_EQ(crypto::toHex(log.Topics[1]), std::string(24, '0') + crypto::toHex(holder.account));
  EXPECT_EQ(crypto::toHex(log.Topics[2]), std::string(24, '0') + crypto::toHex(recipient.account));
  EXPECT_EQ(crypto::toHex(log.Data), word(amount));
  EXPECT_EQ(log.BlockNumber, 1u);
  // The log carries the Ethereum hash and not the one that sending returned.
  EXPECT_EQ(log.TxHash, eth::transactionHash(ethTx));
  auto block = chain.block(1);
  ASSERT_TRUE(block.ok());
  // Copied into Bytes because the two hashes are held in different types.
  EXPECT_EQ(Bytes(log.BlockHash.begin(), log.BlockHash.end()), block->Hash);
}

// The refusals fall into two status codes. INVALID_ARGUMENT is for text that does not decode, a
// wrong chain id or a sender that does not match the signature; FAILED_PRECONDITION is for
// balance, nonce, contract and recipient.
TEST(ChainBackend, RefusesTokenTransfersThatCannotBeRight) {
  Chain chain;
  const DevKey& holder = chain.key(0);
  const DevKey& other = chain.key(1);
  const std::string holderText = hexText(holder.account);
  const std::string otherText = hexText(other.account);
  EvmAddress unknown{};
  // An address at which the chain has no contract.
  unknown[19] = 7;
  struct Case {
    const char* name;
    ::message::req_eth_sign_transaction request;
    grpc::StatusCode code;
    std::string text;
  };
  // In each case only the named point is wrong. "More than held" asks for one base unit over 1000
  // tokens, which shows that a token has 18 decimals: 1000 * 10^18 + 1. "Sender mismatch" names
  // one account in the request while another signed, and the text reports the signer.
  const Case cases[] = {
      {"no tokens",
       tokenRequest(otherText, tokenTransaction(other, chain.token(), holder.account, 1, 0)),
       grpc::StatusCode::FAILED_PRECONDITION, "insufficient token balance: need 1, have 0"},
      {"more than held",
       tokenRequest(holderText,
                    tokenTransaction(holder, chain.token(), other.account, tokens(1000) + 1, 0)),
       grpc::StatusCode::FAILED_PRECONDITION,
       "insufficient token balance: need 1000000000000000000001, have 1000000000000000000000"},
      {"wrong chain id",
       tokenRequest(holderText, tokenTransaction(holder, chain.token(), other.account, 1, 0, 1)),
       grpc::StatusCode::INVALID_ARGUMENT, "wrong chain id: want 2559, got 1"},
      {"sender mismatch",
       tokenRequest(otherText, tokenTransaction(holder, chain.token(), other.account, 1, 0)),
       grpc::StatusCode::INVALID_ARGUMENT,
       "sender mismatch: the transaction is signed by " + eth::checksumAddress(holder.account)},
      {"nonce too high",
       tokenRequest(holderText, tokenTransaction(holder, chain.token(), other.account, 1, 4)),
       grpc::StatusCode::FAILED_PRECONDITION, "nonce too high: expected 0, got 4"},
      {"unknown contract",
       tokenRequest(holderText, tokenTransaction(holder, unknown, other.account, 1, 0)),
       grpc::StatusCode::FAILED_PRECONDITION, "unknown contract " + eth::checksumAddress(unknown)},
      {"zero recipient",
       tokenRequest(holderText, tokenTransaction(holder, chain.token(), EvmAddress{}, 1, 0)),
       grpc::StatusCode::FAILED_PRECONDITION, "transfer to the zero address"},
      {"not hex", tokenRequest(holderText, "f86c"), grpc::StatusCode::INVALID_ARGUMENT,
       "invalid transaction: hex string without 0x prefix"},
  };
  for (const auto& c : cases) {
    const auto status = chain.send(c.request, nullptr);
    EXPECT_EQ(status.error_code(), c.code) << c.name;
    EXPECT_EQ(status.error_message(), c.text) << c.name;
  }
  // A refused transfer uses no nonce and seals no block.
  EXPECT_EQ(chain.nonce(holderText), 0u);
  EXPECT_EQ(chain.nonce(otherText), 0u);
  EXPECT_EQ(chain.ledger->height(), 0u);
}

// Alternates the two kinds of transfer on one account. The native one takes nonce 0, so the token
// transfer with 0 is refused and the one with 1 accepted; after that a native transfer with 1 is
// too low. Separate counters would let both refused ones through.
TEST(ChainBackend, NativeAndTokenTransfersShareOneNonce) {
  Chain chain;
  const DevKey& a = chain.key(0);
  const DevKey& b = chain.key(1);
  ASSERT_TRUE(chain.send(nativeRequest(a, b, 5, 0), nullptr).ok());
  const std::string raw = tokenTransaction(a, chain.token(), b.account, 5, 0);
  EXPECT_EQ(chain.send(tokenRequest(hexText(a.account), raw), nullptr).error_message(),
            "nonce too low: expected 1, got 0");
  ASSERT_TRUE(chain
                  .send(tokenRequest(hexText(a.account),
                                     tokenTransaction(a, chain.token(), b.account, 5, 1)),
                        nullptr)
                  .ok());
  EXPECT_EQ(chain.send(nativeRequest(a, b, 5, 1), nullptr).error_message(),
            "nonce too low: expected 2, got 1");
  EXPECT_EQ(chain.nonce(text(a)), 2u);
  EXPECT_EQ(chain.ledger->height(), 2u);
}

TEST(ChainBackend, CallSmartContractAnswersTheTokenCalls) {
  Chain chain;
  const std::string contract = hexText(chain.token());
  // Returns the result on success and the error text otherwise, so one comparison serves both; the
  // status is handed back for the code.
  const auto call = [&](const std::string& input, const std::string& to, grpc::Status* status) {
    ::message::req_call_contract request;
    request.set_inputcode(input);
    request.set_contractaddress(to);
    ::message::res_call_contract reply;
    *status = chain.backend->CallSmartContract(request, &reply);
    return status->ok() ? reply.result() : status->error_message();
  };
  grpc::Status status;
  EXPECT_EQ(call("0x313ce567", contract, &status), word(18));
  EXPECT_EQ(call("0x18160ddd", contract, &status), word(tokens(1000)));
  // The contract as a native text works as well.
  EXPECT_EQ(call("0x313ce567", "Qel0" + crypto::toHex(chain.token()), &status), word(18));
  // A string answer has three parts: the offset 32, the length 3, and the text padded on the right
  // to 32 bytes. "QDT" takes 6 hex digits, which leaves 58 zeros.
  EXPECT_EQ(call("0x95d89b41", contract, &status),
            word(32) + word(3) + crypto::toHex(asBytes("QDT")) + std::string(58, '0'));
  EXPECT_EQ(chain.tokenBalance(chain.key(0).account, contract), word(tokens(1000)));
  EXPECT_EQ(chain.tokenBalance(chain.key(1).account, contract), word(0));

  struct Refusal {
    std::string input, to, text;
    grpc::StatusCode code;
  };
  // The balance query needs 36 bytes, 4 of selector and 32 of argument, and gets only the
  // selector. Forty 1 digits make a well-formed address without a contract, which is a failed
  // precondition, whereas "QDT" is no address at all and an invalid argument. A native prefix
  // inside the call data is simply bad hex.
  const Refusal refusals[] = {
      {"0x12345678", contract, "unknown function selector 0x12345678",
       grpc::StatusCode::FAILED_PRECONDITION},
      {"0x70a08231", contract, "invalid call data for balanceOf(address): want 36 bytes, got 4",
       grpc::StatusCode::FAILED_PRECONDITION},
      {"0x313ce567", "0x" + std::string(40, '1'),
       "unknown contract " + eth::checksumAddress(eth::lenientAddress(std::string(40, '1'))),
       grpc::StatusCode::FAILED_PRECONDITION},
      {"0x70a08231000000000000000000000000Qel0", contract, "invalid call data: invalid hex string",
       grpc::StatusCode::INVALID_ARGUMENT},
      {"0x313ce567", "QDT", "invalid address: not an address text",
       grpc::StatusCode::INVALID_ARGUMENT},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(call(r.input, r.to, &status), r.text);
    EXPECT_EQ(status.error_code(), r.code) << r.text;
  }
}

// An account can be named by its native text or by its 20 bytes in hex, with or without checksum
// capitals. This holds for ed25519 accounts as well.
TEST(ChainBackend, QueriesTakeEitherAddressForm) {
  Chain chain;
  const DevKey& a = chain.key(0);
  const DevKey& ed = chain.key(2);
  EXPECT_EQ(chain.balance(text(a)), kBalance);
  EXPECT_EQ(chain.balance(hexText(a.account)), kBalance);
  EXPECT_EQ(chain.balance(eth::checksumAddress(a.account)), kBalance);
  EXPECT_EQ(chain.balance(text(ed)), kBalance);
  EXPECT_EQ(chain.balance(hexText(ed.account)), kBalance);
  EXPECT_EQ(chain.balance("0x" + std::string(40, 'a')), 0u);  // unknown: empty

  ::message::req_balance request;
  request.set_address("Qel0zz");
  ::message::res_balance reply;
  const auto status = chain.backend->GetBalance(request, &reply);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(status.error_message(), "invalid address: not an address text");

  ::message::req_qel_address qel;
  qel.set_qeladdress(text(a));
  ::message::res_eth_address eth;
  // Converts to the Ethereum form and back again; the native text must return unchanged.
  ASSERT_TRUE(chain.backend->GetETHAddress(qel, &eth).ok());
  EXPECT_EQ(eth.ethaddress(), eth::checksumAddress(a.account));
  ::message::req_eth_address back;
  back.set_ethaddress(eth.ethaddress());
  ::message::res_qel_address native;
  ASSERT_TRUE(chain.backend->GetQELAddress(back, &native).ok());
  EXPECT_EQ(native.qeladdress(), text(a));
}

// Uses a chain that has only its genesis block. A well-formed query for something absent gives
// NOT_FOUND, while a malformed hash gives INVALID_ARGUMENT.
TEST(ChainBackend, LookupsOfTheGenesisAndOfWhatIsNotThere) {
  Chain chain;
  ::message::res_max_blockHeight height;
  ASSERT_TRUE(chain.backend->GetMaxBlockHeight({}, &height).ok());
  EXPECT_EQ(height.max_height(), 0u);

  auto genesis = chain.block(0);
  ASSERT_TRUE(genesis.ok()) << genesis.error().text();
  // The genesis block is served like any other and equals the one the chain was started with.
  EXPECT_EQ(*genesis, chain.genesis.block);
  EXPECT_TRUE(genesis->Transactions.empty());

  grpc::Status status;
  EXPECT_FALSE(chain.block(1, &status).ok());
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(status.error_message(), "block 1 not found: the chain height is 0");

  EXPECT_FALSE(chain.lookUp(std::string(64, 'a'), &status).ok());
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(status.error_message(), "transaction not found: " + std::string(64, 'a'));
  EXPECT_FALSE(chain.lookUp("abc", &status).ok());
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(status.error_message(), "invalid hash: want 64 hex digits");

  ::message::req_block_by_hash byHash;
  byHash.set_hash(crypto::toHex(chain.genesis.block.Hash));
  ::message::resp_block_date dated;
  ASSERT_TRUE(chain.backend->GetBlockByHash(byHash, &dated).ok());
  const Bytes genesisBytes = chain.genesis.block.Serialize();
  // The reply carries the serialized block as raw bytes, so it is compared with the block's own
  // encoding.
  EXPECT_EQ(dated.data(), std::string(genesisBytes.begin(), genesisBytes.end()));

  ::message::res_evm_getcode code;
  status = chain.backend->GetCode({}, &code);
  // A call that the node does not offer answers with its name, whatever the request holds.
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(status.error_message(), "GetCode is not offered by the development node");
}

// Without instant blocks, accepting a transaction and sealing it are separate steps. Between them
// the state has already changed, but no block or record can be found yet.
TEST(ChainBackend, WithABlockTimeTransactionsWaitForTheirBlock) {
  LedgerOptions options;
  options.instantBlocks = false;
  Chain chain(std::move(options));
  const DevKey& a = chain.key(0);
  const DevKey& b = chain.key(1);
  std::string first, second;
  ASSERT_TRUE(chain.send(nativeRequest(a, b, 1, 0), &first).ok());
  // Accepted although the first one is in no block yet, because the expected nonce already counts
  // it.
  ASSERT_TRUE(chain.send(nativeRequest(a, b, 2, 1), &second).ok());
  // Applied at once: the next nonce and the balances count them.
  EXPECT_EQ(chain.nonce(text(a)), 2u);
  EXPECT_EQ(chain.balance(text(b)), kBalance + 3);
  EXPECT_EQ(chain.ledger->height(), 0u);
  grpc::Status status;
  // Lookups by hash find sealed transactions only.
  EXPECT_FALSE(chain.lookUp(first, &status).ok());
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);

  ASSERT_TRUE(chain.ledger->mine().ok());
  EXPECT_EQ(chain.ledger->height(), 1u);
  auto block = chain.block(1);
  ASSERT_TRUE(block.ok());
  ASSERT_EQ(block->Transactions.size(), 2u);
  // The block keeps the order in which the transactions were accepted.
  EXPECT_EQ(block->Transactions[0].HashToString(), first);
  EXPECT_EQ(block->Transactions[1].HashToString(), second);
  EXPECT_EQ(block->GasUsed, 2 * kTransferGas);
  EXPECT_EQ(chain.lookUp(second)->BlockNum, 1u);

  // An empty block is sealed too; sealPending seals only when needed.
  ASSERT_TRUE(chain.ledger->mine().ok());
  EXPECT_EQ(chain.ledger->height(), 2u);
  // Returns false because nothing is waiting, and the height stays at 2; mine() just sealed a
  // block in the same situation.
  EXPECT_FALSE(chain.ledger->sealPending());
  EXPECT_EQ(chain.ledger->height(), 2u);
}

// Gas, not only time, closes a block. No call to mine() is made, so the first block can come only
// from being full.
TEST(ChainBackend, AFullBlockIsSealedWithoutWaitingForTheBlockTime) {
  LedgerOptions options;
  options.instantBlocks = false;
  Chain chain(std::move(options));
  // At 21000 gas each, 1428 transfers use 29988000; one more would need 30009000 and pass the
  // limit.
  const std::uint64_t perBlock = kBlockGasLimit / kTransferGas;  // 1428
  // Runs one transfer past a full block, 1429 in all.
  for (std::uint64_t n = 0; n <= perBlock; ++n) {
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, n), nullptr).ok()) << n;
    // n + 1 transfers have been sent at this point. The height turns to 1 with the 1428th (n =
    // 1427), so the block is sealed as soon as it is full and not when the next transfer arrives.
    EXPECT_EQ(chain.ledger->height(), n + 1 < perBlock ? 0u : 1u) << n;
  }
  EXPECT_EQ(chain.block(1)->Transactions.size(), perBlock);
  EXPECT_EQ(chain.block(1)->GasUsed, perBlock * kTransferGas);
  // The 1429th transfer is still waiting, so this time there is something to seal and the call
  // returns true.
  EXPECT_TRUE(chain.ledger->sealPending());
  EXPECT_EQ(chain.block(2)->Transactions.size(), 1u);
}

}  // namespace
}  // namespace qel::devnode
