// Transfers signed elsewhere, through the HTTP server against the fake node:
// the build routes give what the key-taking routes sign, the submit routes
// send exactly what those routes send, and every input that does not hold
// together is refused before the node hears of it.
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <vector>

#include "api/wallet/native_presigned.hpp"
#include "api/wallet/native_transfer.hpp"
#include "api/wallet/token_presigned.hpp"
#include "api/wallet/token_transfer.hpp"
#include "api/wallet/transfer_input.hpp"
#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "support/log_capture.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using namespace wallet_test;
using google::protobuf::util::MessageDifferencer;
using qel::test::LogCapture;

// Each main test lets the key-taking route send a transfer first and keeps the request the fake
// node recorded as the reference. It then forms the same transaction in the test, compares the
// build route's reply with it, signs it locally, submits it and compares the newest recorded
// request with the reference. The fixtures own a WalletServer, and the calls its node records are
// the state the checks read, so the reference has to be copied before the submission adds to them.
// Refusal tests look at that record once at the end, which covers all their cases together.
const std::string kSender = "Qel0" + std::string(kSecpAddress);
const std::string kRecipient = "Qel0" + std::string(kOtherAddress);

// Values go in as they are, with no percent-encoding, so callers pass text that is already fit for
// a URL. The first pair gets "?" because out is still empty, the later ones "&": tx=00 and sign=01
// give "?tx=00&sign=01". An empty value still sends its name, as "tx=".
std::string query(const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters)
    out += (out.empty() ? "?" : "&") + name + "=" + value;
  return out;
}

// The sender's signature over a transaction's SignHash, as hex of its Serialize bytes.
std::string signatureHex(const chain::Transaction& tx, std::uint8_t type, const Bytes& key) {
  return crypto::toHex(chain::Sign(type, key, tx.SignHash()).value().Serialize());
}

// The node accepts every native send here and answers with one fixed hash. A test that needs a
// refusal registers its own handler over this one.
class NativePresigned : public ::testing::Test {
 protected:
  void SetUp() override {
    server.node.on<rpc::SendTransaction>([](const message::req_transaction&) {
      message::res_transaction reply;
      reply.set_hash("5e1f00d1");
      return reply;
    });
  }

  // Returns the whole reply body, so callers can compare the envelope as well as the transaction.
  // No key is among the parameters.
  std::string build(const std::string& from, const std::string& to, const std::string& amount,
                    const std::string& nonce) {
    return server.get(
        "/api/BuildTransactionQel" +
        query({{"fromAddr", from}, {"toAddr", to}, {"amount", amount}, {"nonce", nonce}}));
  }
  std::string submit(const std::string& tx, const std::string& sign) {
    return server.get("/api/SubmitTransactionQel" + query({{"tx", tx}, {"sign", sign}}));
  }

  WalletServer server;
};

TEST_F(NativePresigned, BuildsWhatTheKeyRouteSignsAndSubmitsWhatItSends) {
  struct Case {
    std::string from;
    std::string key;  // as "pri" takes it
    Bytes keyBytes;
    std::uint8_t sigType;
  };
  // The first two cases are one secp256k1 key with its address under two prefixes; the third is an
  // Ed25519 key, so that both signature types pass through the same steps. key is the text for the
  // URL and keyBytes the same key for signing in the test.
  const std::vector<Case> cases = {
      {kSender, std::string(kSecpKey), hexBytes(kSecpKey), chain::SigTypeSecp256k1},
      {"0x" + std::string(kSecpAddress), std::string(kSecpKey), hexBytes(kSecpKey),
       chain::SigTypeSecp256k1},
      {edAddress(), edKeyText(), edKeyBytes(), chain::SigTypeED25519},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The key-taking route first: the request it sends is the reference.
    ASSERT_EQ(server.get("/api/SendTransactionQel" + query({{"fromAddr", c.from},
                                                            {"toAddr", kRecipient},
                                                            {"pri", c.key},
                                                            {"amount", "1.5"},
                                                            {"nonce", "7"}})),
              okBody("\"5e1f00d1\""));
    // A copy of the newest request, since the submission below makes the node record another one.
    const message::req_transaction reference = server.node.requests<rpc::SendTransaction>().back();

    // The transaction is built from the normalized sender text, as the "0x" form in the second
    // case is not what the routes put into From.
    const std::string from = nativeAddressText(c.from);
    // The amount is in base units: "1.5" times 10^11 is 150000000000.
    const chain::Transaction tx = nativeTransaction(from, kRecipient, 150000000000u, 7);
    const std::string txHex = crypto::toHex(tx.Serialize());
    // The expected body is spelled out in full, so a change in field order, hex case or the number
    // form of sigType fails here, as does any difference in the serialized bytes.
    EXPECT_EQ(build(c.from, kRecipient, "1.5", "7"),
              okBody("{\"tx\":\"" + txHex + "\",\"signHash\":\"" + crypto::toHex(tx.SignHash()) +
                     "\",\"sigType\":" + std::to_string(c.sigType) + "}"));

    // Both schemes sign deterministically: the same signature as the route's.
    const std::string sign = signatureHex(tx, c.sigType, c.keyBytes);
    EXPECT_EQ(sign, crypto::toHex(asBytes(reference.sign())));
    EXPECT_EQ(submit(txHex, sign), okBody("\"5e1f00d1\""));
    const message::req_transaction sent = server.node.requests<rpc::SendTransaction>().back();
    // Compares every field of the message, not just the signature checked above, so a submitted
    // transfer cannot differ from the key route's in some other field the node reads.
    EXPECT_TRUE(MessageDifferencer::Equals(sent, reference)) << sent.DebugString();
  }
}

TEST_F(NativePresigned, InputsThatDoNotHoldTogetherAreRefusedWithNoNodeCall) {
  // One valid transaction and its signature; the cases below each spoil a part of this pair.
  const chain::Transaction tx = nativeTransaction(kSender, kRecipient, 150000000000u, 7);
  const Bytes key = hexBytes(kSecpKey);
  const std::string txHex = crypto::toHex(tx.Serialize());
  const std::string sign = signatureHex(tx, chain::SigTypeSecp256k1, key);

  // One base unit more, sent with the signature of the untouched transaction, so the SignHash no
  // longer matches what was signed.
  chain::Transaction moreAmount = tx;
  moreAmount.Amount += 1;
  // The next three are well-formed transactions that are not plain native transfers. They are
  // signed again after the change, so their signatures hold and the refusal has to come from the
  // check on the transaction's shape.
  chain::Transaction typed = tx;
  typed.Type = 1;
  chain::Transaction withInput = tx;
  withInput.Input = {0x01};
  chain::Transaction cheapGas = tx;
  cheapGas.GasPrice = 1;
  // Gives the pair submit needs, the transaction's hex and a fresh signature over that same
  // transaction.
  const auto signedHex = [&](const chain::Transaction& t) {
    return std::pair{crypto::toHex(t.Serialize()), signatureHex(t, chain::SigTypeSecp256k1, key)};
  };

  struct Case {
    std::string name, tx, sign, error;
  };
  // The broken texts are cut so that one rule at a time applies. "zz" in front keeps the length
  // even and so meets the byte check, while one added "0" makes it odd. The overlong text has 2050
  // digits, an even number just past the limit of 2048. An extra "00" byte after a complete value
  // must be refused too, or several texts would stand for one transaction.
  const std::vector<Case> cases = {
      {"tampered amount", crypto::toHex(moreAmount.Serialize()), sign,
       "sign does not verify against the transaction's From: "},
      {"another key's signature", txHex,
       signatureHex(tx, chain::SigTypeSecp256k1, hexBytes(kOtherKey)),
       "sign does not verify against the transaction's From: "},
      {"garbage tx", "zz" + txHex, sign, "tx is not hex: invalid byte in hex string"},
      {"odd tx", txHex + "0", sign, "tx is not hex: odd length hex string"},
      {"missing tx", "", sign, "tx is missing"},
      {"missing sign", txHex, "", "sign is missing"},
      {"garbage sign", txHex, "xyz0", "sign is not hex: invalid byte in hex string"},
      {"tx cut short", txHex.substr(0, 40), sign, "tx is not a transaction: "},
      {"bytes after tx", txHex + "00", sign, "tx has bytes after the transaction"},
      {"bytes after sign", txHex, sign + "00", "sign has bytes after the signature"},
      {"sign that is a tx", txHex, txHex, "sign is not a signature: "},
      {"Type 1", signedHex(typed).first, signedHex(typed).second,
       "tx is not a native transfer: Type is not 0"},
      {"Input", signedHex(withInput).first, signedHex(withInput).second,
       "tx is not a native transfer: Input is not empty"},
      {"gas", signedHex(cheapGas).first, signedHex(cheapGas).second,
       "tx is not a native transfer: the gas fields are not 21000"},
      {"too long", std::string(kMaxPresignedHex + 2, '0'), sign,
       "tx is longer than 2048 hex digits"},
  };
  for (const Case& c : cases) {
    const std::string body = submit(c.tx, c.sign);
    // errBody takes raw JSON, so errBody("") is the envelope with nothing in the error's place.
    // Dropping its last character and adding a quote and the text gives the start of the expected
    // body. Matching the start is enough because some errors go on with a decoder's own words.
    EXPECT_TRUE(body.starts_with(errBody("").substr(0, errBody("").size() - 1) + "\"" + c.error))
        << c.name << ": " << body;
  }
  // Covers all the cases at once, and any kind of call, lookups as well as sends.
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(NativePresigned, TheBuildRouteWantsANonceAndAddresses) {
  struct Case {
    std::string from, to, amount, nonce, error;
  };
  // The build route reads the nonce strictly: 18446744073709551616 is 2^64, one past the largest
  // 64-bit value, and must not wrap to 0. A nonce of "-1" is refused as well, not turned into the
  // largest value. The address and amount cases carry a good nonce, so their own error shows.
  const std::vector<Case> cases = {
      {kSender, kRecipient, "1", "", "nonce is missing"},
      {kSender, kRecipient, "1", "x7",
       "nonce is not a whole number from 0 to 18446744073709551615"},
      {kSender, kRecipient, "1", "-1",
       "nonce is not a whole number from 0 to 18446744073709551615"},
      {kSender, kRecipient, "1", "18446744073709551616",
       "nonce is not a whole number from 0 to 18446744073709551615"},
      {"Qel0zz", kRecipient, "1", "7", "fromAddr is not an address"},
      {kSender, "", "1", "7", "toAddr is not an address"},
      {kSender, kRecipient, "-1", "7", "amount is negative"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(build(c.from, c.to, c.amount, c.nonce), errBody(jsonText(c.error))) << c.error;
  // The largest nonce, 2^64 - 1, is still in range. At most the first 30 characters of the success
  // envelope are compared, as the transaction itself is not the point here.
  EXPECT_TRUE(build(kSender, kRecipient, "1", "18446744073709551615")
                  .starts_with(okBody("").substr(0, 30)));
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(NativePresigned, AKeySentAlongIsNeitherReadNorLogged) {
  // 6 + 58 characters make 64 hex digits, the length of a 32-byte key, so the text has the form a
  // real "pri" would have.
  const std::string secret = "c0ffee" + std::string(58, 'e');
  // Capturing starts before the first request, so the lines of every request below are looked at.
  LogCapture log;
  const std::string plain = build(kSender, kRecipient, "1", "7");
  // The reply must be the same to the byte as without "pri": the key changes nothing in what is
  // built.
  EXPECT_EQ(server.get("/api/BuildTransactionQel" + query({{"fromAddr", kSender},
                                                           {"toAddr", kRecipient},
                                                           {"pri", secret},
                                                           {"amount", "1"},
                                                           {"nonce", "7"}})),
            plain);
  // Two zero bytes stand in for the transaction and signature. What is checked is that the reply
  // does not echo the key from the query.
  const std::string refused = server.get("/api/SubmitTransactionQel?tx=00&sign=00&pri=" + secret);
  EXPECT_EQ(refused.find(secret), std::string::npos);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(NativePresigned, ASecondSubmissionOfAnAcceptedTransferGivesItsHash) {
  const chain::Transaction tx = nativeTransaction(kSender, kRecipient, 150000000000u, 7);
  const std::string txHex = crypto::toHex(tx.Serialize());
  const std::string sign = signatureHex(tx, chain::SigTypeSecp256k1, hexBytes(kSecpKey));
  chain::FinishedTransaction held;
  // Assigns just the Transaction part of the record; Signature and BlockNum belong to the finished
  // form and are filled in below.
  static_cast<chain::Transaction&>(held) = tx;
  held.Signature = chain::Signature{chain::SigTypeSecp256k1, {}};
  const Bytes signBytes = crypto::fromHex(sign).value();
  chain::ByteSource source(signBytes);
  // Reads the signature back from the very bytes that are submitted, so the held record matches
  // the submission exactly.
  ASSERT_TRUE(held.Signature.UnmarshalCBOR(source));
  held.BlockNum = 3;
  chain::FinishedTransaction other = held;
  // Flipping one bit leaves the transaction fields equal and changes the signature alone. The
  // record is still served under the same hash, so the route has to compare signatures to tell the
  // two apart.
  other.Signature.Data.back() ^= 1;  // not the transfer submitted

  struct Case {
    std::string name;
    grpc::Status refusal;
    std::optional<chain::FinishedTransaction> heldByNode;
    std::string body;
  };
  const std::string nonceRefusal = "nonce too low: expected 8, got 7";
  // A nonce refusal becomes a success when the node already holds this very transfer, as after a
  // reply that was lost on the way. With another record or none, the node's refusal is passed on.
  // The last case holds the matching record but is refused for its balance, and that must stay an
  // error.
  const std::vector<Case> cases = {
      {"the node holds it", grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, nonceRefusal), held,
       okBody(jsonText(tx.HashToString()))},
      {"the node holds another", grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, nonceRefusal),
       other, errBody(jsonText("rpc error: code = FailedPrecondition desc = " + nonceRefusal))},
      {"the node holds none", grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, nonceRefusal),
       std::nullopt,
       errBody(jsonText("rpc error: code = FailedPrecondition desc = " + nonceRefusal))},
      {"another refusal",
       grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "insufficient balance"), held,
       errBody(jsonText("rpc error: code = FailedPrecondition desc = insufficient balance"))},
  };
  for (const Case& c : cases) {
    // Registered anew for each case. The handlers capture c by reference, which holds because
    // submit returns before the loop moves on.
    server.node.on<rpc::SendTransaction>(
        [&](const message::req_transaction&) -> qel::test::FakeNode::Reply<rpc::SendTransaction> {
          return c.refusal;
        });
    server.node.on<rpc::GetTxByHash>([&](const message::req_tx_by_hash& request)
                                         -> qel::test::FakeNode::Reply<rpc::GetTxByHash> {
      // Answers for the submitted transaction's own hash and nothing else, so a lookup under a
      // wrong hash would fail the first case.
      if (!c.heldByNode || request.hash() != tx.HashToString())
        return grpc::Status(grpc::StatusCode::NOT_FOUND, "transaction not found");
      message::resp_tx_by_hash reply;
      const Bytes cbor = c.heldByNode->Serialize();
      reply.set_data(std::string(cbor.begin(), cbor.end()));
      return reply;
    });
    EXPECT_EQ(submit(txHex, sign), c.body) << c.name;
  }
}

// The token road: an EIP-155 legacy transaction for chain id 2559.
class TokenPresigned : public ::testing::Test {
 protected:
  // The node accepts every raw transaction; the hash it gives is what the success replies must
  // carry.
  void SetUp() override {
    server.node.on<rpc::SendEthSignedRawTransaction>([](const message::req_eth_sign_transaction&) {
      message::res_eth_sign_transaction reply;
      reply.set_hash("0xabc1");
      return reply;
    });
  }

  // Returns the target without sending it, with everything fixed but the sender and the nonce. The
  // addresses are bare hex, without a prefix.
  std::string buildTarget(const std::string& from, const std::string& nonce) {
    return "/api/BuildTransactionToken" + query({{"fromAddr", from},
                                                 {"toAddr", std::string(kOtherAddress)},
                                                 {"amount", "1.5"},
                                                 {"contract", std::string(kTokenContract)},
                                                 {"nonce", nonce},
                                                 {"dec", "18"}});
  }
  std::string submit(const std::string& raw) {
    return server.get("/api/SubmitTransactionToken?raw=" + raw);
  }

  // The unsigned transfer of buildTarget's values.
  static eth::Transaction unsignedTransfer() {
    // "1.5" with 18 decimals is 1500000000000000000 units. The nonce is fixed at 7, so this equals
    // what the build route makes when buildTarget is given "7".
    return tokenTransaction(*strictEvmAddress(kOtherAddress), *strictEvmAddress(kTokenContract),
                            BigInt("1500000000000000000"), 7);
  }
  // Chain id and key are parameters so that a test can sign for a wrong chain or as another
  // sender; the transaction itself stays the same.
  static std::string signedRaw(const eth::Transaction& tx, std::uint64_t chainId,
                               std::string_view key = kSecpKey) {
    return eth::encodePrefixedHex(
        eth::encodeRlp(eth::signTransaction(tx, BigInt(chainId), hexBytes(key)).value()));
  }

  WalletServer server;
};

TEST_F(TokenPresigned, BuildsWhatTheKeyRouteSignsAndSubmitsWhatItSends) {
  ASSERT_EQ(
      server.get("/api/SendTransactionToken" + query({{"fromAddr", kSender},
                                                      {"toAddr", std::string(kOtherAddress)},
                                                      {"pri", std::string(kSecpKey)},
                                                      {"amount", "1.5"},
                                                      {"contract", std::string(kTokenContract)},
                                                      {"nonce", "7"},
                                                      {"dec", "18"}})),
      okBody("\"0xabc1\""));
  // Copied before submit adds a second request, which back() would then return.
  const auto reference = server.node.requests<rpc::SendEthSignedRawTransaction>().back();

  const eth::Transaction tx = unsignedTransfer();
  // What gets signed under EIP-155 is the six transaction fields followed by the chain id and two
  // empty items, so a signature made for one chain does not hold on another.
  const Bytes forSigning = eth::encodeForSigning(tx, BigInt(2559));
  EXPECT_EQ(server.get(buildTarget(kSender, "7")),
            okBody("{\"tx\":\"" + eth::encodePrefixedHex(forSigning) + "\",\"signHash\":\"" +
                   eth::encodePrefixedHex(eth::signingHash(tx, BigInt(2559))) + "\"}"));
  // The signing form ends in the chain id and two empty items: 82 09 ff 80 80.
  EXPECT_EQ(crypto::toHex(ByteView(forSigning).last(5)), "8209ff8080");

  const std::string raw = signedRaw(tx, 2559);
  EXPECT_EQ(raw, reference.ethdata());  // RFC 6979: the route's own signature
  EXPECT_EQ(submit(raw), okBody("\"0xabc1\""));
  const auto sent = server.node.requests<rpc::SendEthSignedRawTransaction>().back();
  EXPECT_EQ(sent.ethdata(), reference.ethdata());
  // The submit route is given no sender, so this text can come from the signature alone.
  EXPECT_EQ(sent.ethfrom(), "0x" + std::string(kSecpAddress));  // the recovered sender
}

TEST_F(TokenPresigned, TransactionsThatAreNotSignedTransfersOfThisChainAreRefused) {
  const eth::Transaction tx = unsignedTransfer();
  // For a signature (r, s) the pair (r, order - s) with the other recovery bit is valid for the
  // same key. v is 2 x 2559 + 35 = 5153 or one more, so flipping the bit swaps 5153 and 5154. The
  // sender still recovers, and it is the low-S rule that has to refuse it; otherwise one transfer
  // could go out under two hashes.
  eth::Transaction highS = eth::signTransaction(tx, BigInt(2559), hexBytes(kSecpKey)).value();
  const BigInt order("0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
  BigInt flippedV(5153);
  if (highS.v() == 5153) flippedV = 5154;
  highS.setSignature(flippedV, highS.r(), order - highS.s());
  // Properly signed for the right chain and contract, so its type is what gets it refused.
  eth::AccessListTx typed;
  typed.chainId = 2559;
  typed.nonce = 7;
  typed.gasPrice = 21000;
  typed.gas = 21000;
  typed.to = *strictEvmAddress(kTokenContract);
  const std::string typedRaw = signedRaw(eth::Transaction(typed), 2559);

  struct Case {
    std::string name, raw, error;
  };
  // Chain id 0 signs without replay protection, which reads back as 0. The unsigned form carries
  // the bare chain id where v belongs, and so reads as (2559 - 35) / 2 = 1262. The overlong text
  // is "0x" and 4096 zeros, two characters past the limit, since the limit counts the prefix.
  const std::vector<Case> cases = {
      {"wrong chain id", signedRaw(tx, 1), "wrong chain id: want 2559, got 1"},
      {"unprotected", signedRaw(tx, 0), "wrong chain id: want 2559, got 0"},
      {"high S", eth::encodePrefixedHex(eth::encodeRlp(highS)), "invalid signature: "},
      {"typed", typedRaw, "raw is not a legacy transaction"},
      {"unsigned", eth::encodePrefixedHex(eth::encodeForSigning(tx, BigInt(2559))),
       "wrong chain id: want 2559, got 1262"},
      {"garbage", "0xzz", "raw is not hex: "},
      {"no prefix", signedRaw(tx, 2559).substr(2), "raw is not hex: "},
      {"not RLP", "0x01020304", "raw is not a transaction: "},
      {"missing", "", "raw is missing"},
      {"too long", "0x" + std::string(kMaxRawTokenTransaction, '0'),
       "raw is longer than 4096 characters"},
  };
  for (const Case& c : cases) {
    const std::string body = submit(c.raw);
    EXPECT_TRUE(body.starts_with(errBody("").substr(0, errBody("").size() - 1) + "\"" + c.error))
        << c.name << ": " << body;
  }
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(TokenPresigned, TheBuildRouteKeepsTheStrictAddressRules) {
  // Ends without a sender, so that a malformed one can be added. dec is left out too, as the
  // address check does not depend on it.
  const std::string base = "/api/BuildTransactionToken?toAddr=" + std::string(kOtherAddress) +
                           "&amount=1&contract=" + std::string(kTokenContract) + "&nonce=1";
  EXPECT_EQ(server.get(base + "&fromAddr=0x1234"),
            errBody(jsonText("fromAddr is not a 20-byte address")));
  EXPECT_EQ(server.get(buildTarget(kSender, "")), errBody(jsonText("nonce is missing")));
  // Without its first character the contract has 39 digits, which must be refused and not padded
  // to 20 bytes.
  EXPECT_EQ(server.get("/api/BuildTransactionToken?fromAddr=" + kSender +
                       "&toAddr=" + std::string(kOtherAddress) +
                       "&amount=1&contract=" + std::string(kTokenContract).substr(1) + "&nonce=1"),
            errBody(jsonText("contract is not a 20-byte address")));
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(TokenPresigned, ASecondSubmissionOfAnAcceptedTransferGivesItsHash) {
  const eth::Transaction tx = unsignedTransfer();
  const std::string raw = signedRaw(tx, 2559);
  const eth::Transaction signedTx = eth::decodeRlp(eth::decodePrefixedHex(raw).value()).value();
  // A token transfer has two hashes: this one, of the signed Ethereum transaction, is what the
  // node is asked for, while the reply gives the hash of the chain's own record.
  const std::string ethHash = eth::encodePrefixedHex(eth::transactionHash(signedTx));
  // The record as the node would hold it: addressed to the contract, with the raw transaction as
  // JSON inside Input. That raw text is how the route can tell which transfer the record carries.
  const auto recordCarrying = [](const std::string& ethData) {
    chain::FinishedTransaction record;
    record.Type = 1;
    record.From = chain::NewAddrFromString(kSender).value();
    record.To = chain::NewAddrFromString("Qel0" + std::string(kTokenContract)).value();
    record.Nonce = 7;
    eth::EvmContract payload;
    payload.EthData = ethData;
    const std::string json = eth::encodeEvmData(payload);
    record.Input = Bytes(json.begin(), json.end());
    return record;
  };
  const chain::FinishedTransaction held = recordCarrying(raw);
  // Same sender, nonce and contract in the record, but the raw transaction inside is signed with
  // another key, so comparing the outer fields would not be enough.
  const chain::FinishedTransaction other = recordCarrying(signedRaw(tx, 2559, kOtherKey));
  const std::string refusal = "nonce too low: expected 8, got 7";

  struct Case {
    std::string name;
    std::optional<chain::FinishedTransaction> heldByNode;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"the node holds it", held, okBody(jsonText(held.HashToString()))},
      {"the node holds another", other,
       errBody(jsonText("rpc error: code = FailedPrecondition desc = " + refusal))},
      {"the node holds none", std::nullopt,
       errBody(jsonText("rpc error: code = FailedPrecondition desc = " + refusal))},
  };
  for (const Case& c : cases) {
    server.node.on<rpc::SendEthSignedRawTransaction>(
        [&](const message::req_eth_sign_transaction&)
            -> qel::test::FakeNode::Reply<rpc::SendEthSignedRawTransaction> {
          return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, refusal);
        });
    server.node.on<rpc::GetTxByHash>([&](const message::req_tx_by_hash& request)
                                         -> qel::test::FakeNode::Reply<rpc::GetTxByHash> {
      // Known by the Ethereum hash alone, so a lookup by any other hash finds nothing and the
      // first case fails.
      if (!c.heldByNode || request.hash() != ethHash)
        return grpc::Status(grpc::StatusCode::NOT_FOUND, "transaction not found");
      message::resp_tx_by_hash reply;
      const Bytes cbor = c.heldByNode->Serialize();
      reply.set_data(std::string(cbor.begin(), cbor.end()));
      return reply;
    });
    EXPECT_EQ(submit(raw), c.body) << c.name;
  }
}

}  // namespace
}  // namespace qel::api::wallet
