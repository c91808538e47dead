// The token transfer through the HTTP server, against the fake node: the
// raw transaction the node gets, decoded and its sender recovered; the
// whole reply body; the error-level log lines.
#include "api/wallet/token_transfer.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "chain/address.hpp"
#include "crypto/hex.hpp"
#include "eth/eth_signature.hpp"
#include "eth/signer.hpp"
#include "support/log_capture.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using qel::test::LogCapture;

using namespace wallet_test;

// Sends token transfers through the key-taking route and checks either the raw transaction that
// reached the fake node or the refusal and the log lines. A test starts from the default Params,
// which make an acceptable transfer, changes a field or two and has target turn them into a URL.
// The fixture's helpers then send it: sendAccepted and sentAccepted for transfers that go through,
// expectRefused for those stopped before the node. The node's recorded requests pile up over a
// test, so sentTransaction fits tests with a single send, while the other helpers can be called in
// a loop.
const std::string kKey(kSecpKey);
const std::string kFrom(kSecpAddress);
const std::string kTo(kOtherAddress);
const std::string kContract(kTokenContract);
// Shorter than a real transaction hash; the route hands on the node's text as it is.
const std::string kHash = "0x9b2f0c55aa";

// 1.5 x 10^18 as a 32-byte word.
const std::string kWordOnePointFive =
    "00000000000000000000000000000000000000000000000014d1120d7b160000";

// The defaults belong together: from is the address of pri. A test that changes one of the two has
// to expect the sender check to fail.
struct Params {
  std::string from = "Qel0" + kFrom;
  std::string to = "0x" + kTo;
  std::string pri = kKey;
  std::string amount = "1.5";
  std::string contract = "0x" + kContract;
  std::string nonce = "3";
  std::string dec = "18";  // absent when empty
};

// Nothing is percent-encoded, so a test that wants a blank writes "%20" itself. An empty dec
// leaves the parameter out, while any other empty field is still sent with no value.
std::string target(const Params& p) {
  return "/api/SendTransactionToken?fromAddr=" + p.from + "&toAddr=" + p.to + "&pri=" + p.pri +
         "&amount=" + p.amount + "&contract=" + p.contract + "&nonce=" + p.nonce +
         (p.dec.empty() ? "" : "&dec=" + p.dec);
}

// "a9059cbb", the recipient as a word, the amount word.
std::string callData(const std::string& recipient, const std::string& amountWord) {
  // The selector of the ERC-20 transfer(address,uint256) call is 8 digits. 24 zeros and the 40
  // address digits fill one 64-digit word, and the amount is another: 136 digits, or 68 bytes.
  return "a9059cbb" + std::string(24, '0') + recipient + amountWord;
}

std::vector<std::string> linesWith(const LogCapture& log, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& line : log.lines())
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

class TokenTransfer : public ::testing::Test {
 protected:
  void SetUp() override { answerWith(kHash); }

  // The handler keeps its own copy of the hash, as it runs after this call has returned.
  void answerWith(std::string hash) {
    server.node.on<rpc::SendEthSignedRawTransaction>(
        [hash](const message::req_eth_sign_transaction&) {
          message::res_eth_sign_transaction reply;
          reply.set_hash(hash);
          return reply;
        });
  }

  // The one request the node got, as a decoded and checked transaction.
  eth::Transaction sentTransaction(std::string* ethFrom = nullptr) {
    // Fails unless the node got exactly one request since the fixture was made, so it also shows
    // that nothing was sent twice.
    const auto requests = server.node.requests<rpc::SendEthSignedRawTransaction>();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.size() != 1) return {};
    const auto& request = requests[0];
    if (ethFrom) *ethFrom = request.ethfrom();
    EXPECT_EQ(request.qelfrom(), "");
    EXPECT_EQ(request.msghash(), "");
    const std::string& raw = request.ethdata();
    EXPECT_TRUE(raw.starts_with("0x"));
    // Starts after "0x" and lets through lowercase digits alone.
    EXPECT_EQ(raw.find_first_not_of("0123456789abcdef", 2), std::string::npos) << raw;
    EXPECT_TRUE(eth::VerifyEthSign(raw));
    auto tx = eth::DecodeEthData(raw);
    EXPECT_TRUE(tx) << tx.error().text();
    if (!tx) return {};
    EXPECT_EQ(tx->type(), eth::TxType::Legacy);
    EXPECT_EQ(tx->chainId(), 2559);
    // EIP-155 puts the chain id into v: 2 x 2559 + 35 = 5153, plus 1 for the other recovery bit.
    EXPECT_TRUE(tx->v() == 5153 || tx->v() == 5154) << tx->v();
    EXPECT_EQ(tx->gasPrice(), 21000);
    EXPECT_EQ(tx->gas(), 21000u);
    EXPECT_EQ(tx->value(), 0);
    // Recovering the sender shows that the signature fits these fields and was made with the test
    // key.
    const auto sender = eth::recoverSender(*tx);
    EXPECT_TRUE(sender);
    if (sender) {
      EXPECT_EQ(crypto::toHex(*sender), kFrom);
    }
    return *tx;
  }

  // A transfer the node accepts (with an empty hash): the request it got.
  message::req_eth_sign_transaction sendAccepted(const Params& p) {
    // Replaces the handler for the rest of the test, so a hash set earlier with answerWith is gone
    // afterwards.
    answerWith("");
    EXPECT_EQ(server.get(target(p)), okBody("\"\"")) << target(p);
    const auto requests = server.node.requests<rpc::SendEthSignedRawTransaction>();
    EXPECT_FALSE(requests.empty());
    // Takes the newest request, which is why this can be called again and again on one server.
    return requests.empty() ? message::req_eth_sign_transaction() : requests.back();
  }
  eth::Transaction sentAccepted(const Params& p) {
    auto tx = eth::DecodeEthData(sendAccepted(p).ethdata());
    EXPECT_TRUE(tx) << target(p);
    return tx ? std::move(tx).value() : eth::Transaction();
  }

  // A transfer refused before anything is sent, logging nothing.
  void expectRefused(const Params& p, const std::string& error) {
    LogCapture log;
    // Compared as a difference, because a test may have sent accepted transfers or earlier cases
    // on the same server.
    const std::size_t calls = server.node.calls().size();
    EXPECT_EQ(server.get(target(p)), errBody(jsonText(error))) << target(p);
    // The error lines of this route hold "err :", as in "SignTx err :"; bad input from a caller
    // must not write one.
    EXPECT_TRUE(linesWith(log, "err :").empty()) << target(p);
    EXPECT_EQ(server.node.calls().size(), calls) << target(p);
  }

  WalletServer server;
};

TEST_F(TokenTransfer, SignsTheTransferCallAndSendsIt) {
  EXPECT_EQ(server.get(target(Params{})), okBody(jsonText(kHash)));
  std::string ethFrom;
  const auto tx = sentTransaction(&ethFrom);
  EXPECT_EQ(ethFrom, "0x" + kFrom);  // the sender text after the "Qel0" rewrite
  EXPECT_EQ(tx.nonce(), 3u);
  ASSERT_TRUE(tx.to());
  EXPECT_EQ(crypto::toHex(*tx.to()), kContract);
  // 4 bytes of selector and two 32-byte words.
  EXPECT_EQ(tx.data().size(), 68u);
  EXPECT_EQ(crypto::toHex(tx.data()), callData(kTo, kWordOnePointFive));
}

TEST_F(TokenTransfer, KeyTextForms) {
  std::string reference;
  for (const auto& pri : {kKey, "0x" + kKey, upper(kKey), "0x" + upper(kKey)}) {
    Params p;
    p.pri = pri;
    const std::string raw = sendAccepted(p).ethdata();
    // The first form sets the reference. Signing is deterministic, so equal raw bytes mean the
    // same key was read from each text.
    if (reference.empty()) reference = raw;
    EXPECT_EQ(raw, reference) << pri;  // deterministic: the same key signed
  }
}

TEST_F(TokenTransfer, KeyTextsThatAreNotHex) {
  // The prefix is dropped by length: 2 + 64 + 4 = 70 characters keep it, and its "x" is then the
  // invalid byte. The last text has 66 characters, as many as a prefixed key, but no prefix to
  // drop.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0x" + kKey + "0000", "invalid byte in hex string"},  // 70 characters keep "0x"
      {kKey.substr(0, 63), "odd length hex string"},
      {"0x" + kKey.substr(0, 63), "odd length hex string"},
      {kKey + "zz", "invalid byte in hex string"},
  };
  for (const auto& [pri, error] : cases) {
    Params p;
    p.pri = pri;
    expectRefused(p, error);
  }
}

TEST_F(TokenTransfer, SenderMustBeTheKeysAddress) {
  // The comparison ignores letter case and takes the address with or without a prefix, yet the
  // node gets the caller's spelling unchanged.
  for (const auto& from : {"0x" + kFrom, "0x" + upper(kFrom), "0X" + kFrom, kFrom}) {
    Params p;
    p.from = from;
    EXPECT_EQ(sendAccepted(p).ethfrom(), from);  // as the caller wrote it
  }
  for (const auto& from : {"Qel0" + kTo, "0x" + kTo, std::string(), "Qel" + std::string(44, '1')}) {
    Params p;
    p.from = from;
    expectRefused(p, "fromAddr does not belong to the private key");
  }
}

TEST_F(TokenTransfer, RecipientAndContractAcceptedInEachOfTheirForms) {
  struct Case {
    std::string contract;
    std::string to;
  };
  // Each column goes through the four accepted forms, bare, "0x", "0X" and "Qel0", with uppercase
  // digits in one of them. All must end in the same 20 bytes.
  const std::vector<Case> cases = {
      {"0x" + upper(kContract), "Qel0" + kTo},
      {kContract, kTo},
      {"0X" + kContract, "0x" + upper(kTo)},
      {"Qel0" + kContract, "0X" + kTo},
  };
  for (const auto& c : cases) {
    Params p;
    p.contract = c.contract;
    p.to = c.to;
    const auto tx = sentAccepted(p);
    ASSERT_TRUE(tx.to());
    EXPECT_EQ(crypto::toHex(*tx.to()), kContract) << c.contract;
    EXPECT_EQ(crypto::toHex(tx.data()), callData(kTo, kWordOnePointFive)) << c.to;
  }
}

// Read leniently, each of these named an account nobody owns (a protocol-1
// text became the zero address): the tokens were lost. Now nothing is sent.
TEST_F(TokenTransfer, RecipientsAndContractsThatAreNotExactly20BytesAreRefused) {
  // Several of these have a plausible length, so counting characters is not enough. The blank
  // arrives as one character, and 20 + 1 + 19 makes 40. "0x0x" and 36 digits are 40 characters as
  // well, and the "Qel00x" text turns into 42 after the prefix rewrite, like a good "0x" address.
  const std::vector<std::string> malformed = {
      "",
      "0x",
      "Qel0",
      kTo.substr(1),                                    // 39 digits
      "0x" + kTo.substr(1),                             // 39 digits after 0x
      kTo + "0",                                        // 41 digits
      "0x" + kTo + "00",                                // 21 bytes
      "ffff" + kTo,                                     // 22 bytes
      "0x" + kTo.substr(0, 10) + "O" + kTo.substr(11),  // a letter O for a zero
      "0x" + kTo.substr(0, 39) + "g",
      "0x" + kTo.substr(0, 20) + "%20" + kTo.substr(20, 19),  // a blank inside
      "Qel" + std::string(44, '2'),                           // protocol 1: no 20-byte form
      "Qel1" + kTo,
      "0x0x" + kTo.substr(4),
      "Qel00x" + kTo.substr(2),
      "qel0" + kTo,
  };
  // Each text is tried in both places while the other address stays good, so the error must name
  // the right parameter.
  for (const auto& text : malformed) {
    Params recipient;
    recipient.to = text;
    expectRefused(recipient, "toAddr is not a 20-byte address");
    Params contract;
    contract.contract = text;
    expectRefused(contract, "contract is not a 20-byte address");
  }
  EXPECT_TRUE(server.node.requests<rpc::SendEthSignedRawTransaction>().empty());
}

TEST_F(TokenTransfer, NonceAndAmountWords) {
  struct Case {
    std::string amount;
    std::string dec;
    std::string nonce;
    std::string word;
    std::uint64_t sentNonce;
  };
  // With dec left out the amount counts whole units: "20" becomes hex 14. "1e-18" with 18 decimals
  // is the smallest unit, and "0.5" with none becomes 0. This route reads the nonce leniently:
  // "-1" wraps to 2^64 - 1 and "abc" gives 0. The last amount is 2^256 - 1, the largest that fits
  // a word.
  const std::vector<Case> cases = {
      {"20", "", "-1", std::string(62, '0') + "14", 18446744073709551615u},
      {"1e-18", "18", "0", std::string(63, '0') + "1", 0},
      {"0.5", "0", "abc", std::string(64, '0'), 0},
      {"115792089237316195423570985008687907853269984665640564039457584007913129639935", "0", "1",
       std::string(64, 'f'), 1},
  };
  for (const auto& c : cases) {
    Params p;
    p.amount = c.amount;
    p.dec = c.dec;
    p.nonce = c.nonce;
    const auto tx = sentAccepted(p);
    EXPECT_EQ(tx.nonce(), c.sentNonce) << c.nonce;
    EXPECT_EQ(crypto::toHex(tx.data()), callData(kTo, c.word)) << c.amount;
  }
}

TEST_F(TokenTransfer, AmountsThatDoNotFitAreRefusedBeforeSigning) {
  struct Case {
    std::string amount;
    std::string dec;
    std::string error;
  };
  // The long amount is 2^256, one more than the largest word, and must not wrap to 0.
  const std::vector<Case> cases = {
      {"-1", "18", "amount is negative"},
      {"abc", "18", "amount is not a decimal number"},
      {"", "18", "amount is not a decimal number"},
      {"115792089237316195423570985008687907853269984665640564039457584007913129639936", "0",
       "amount is out of range"},
      {"1e300", "0", "amount is out of range"},
      {"1", "-1", "token decimals are negative"},
  };
  for (const auto& c : cases) {
    Params p;
    p.amount = c.amount;
    p.dec = c.dec;
    expectRefused(p, c.error);
  }
}

TEST_F(TokenTransfer, KeyOfValueZeroFailsAtSigning) {
  LogCapture log;
  Params p;
  // 64 zeros are good hex, so the text check lets them through, but zero is not a valid secp256k1
  // key. The reply names the key and not the sender, though no address can belong to it.
  p.pri = std::string(64, '0');
  EXPECT_EQ(server.get(target(p)), errBody("\"invalid private key\""));
  const auto lines = linesWith(log, "SignTx err :");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[E]"), std::string::npos);
  // ends_with allows for the varying start of a log line and makes sure nothing, key text above
  // all, follows the error.
  EXPECT_TRUE(lines[0].ends_with("]  SignTx err : invalid private key")) << lines[0];
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(TokenTransfer, NodeRejectionIsLoggedAndTheFailureReply) {
  server.node.on<rpc::SendEthSignedRawTransaction>([](const message::req_eth_sign_transaction&) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "nonce too low");
  });
  LogCapture log;
  // The numeric gRPC status is written out by name in front of the node's message; the log and the
  // reply carry the same text.
  const std::string error = "rpc error: code = InvalidArgument desc = nonce too low";
  EXPECT_EQ(server.get(target(Params{})), errBody(jsonText(error)));
  const auto lines = linesWith(log, "SendEthSignedRawTransaction err :");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[E]"), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with("]  SendEthSignedRawTransaction err : " + error)) << lines[0];
  sentTransaction();  // signed and sent all the same
}

TEST_F(TokenTransfer, EmptyHashIsASuccess) {
  answerWith("");
  EXPECT_EQ(server.get(target(Params{})), okBody("\"\""));
}

TEST_F(TokenTransfer, NodeDownIsLoggedAndTheFailureReply) {
  // Stopped before the request, so the failure comes from the connection and not from a handler.
  server.node.stop();
  LogCapture log;
  EXPECT_TRUE(isNodeDownFailure(server.get(target(Params{}))));
  EXPECT_EQ(
      linesWith(log, "  SendEthSignedRawTransaction err : rpc error: code = Unavailable").size(),
      1u);
}

TEST_F(TokenTransfer, NoKeyTextInRepliesLogsOrOutput) {
  // The 24 digits from the middle of the key catch a text that was shortened or masked at its
  // ends.
  const std::vector<std::string> secrets = {kKey, upper(kKey), kKey.substr(20, 24)};
  const auto expectClean = [&](std::string_view where, const std::string& text) {
    for (const auto& secret : secrets)
      EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds key text: " << text;
  };
  // The refusal lets the one well-formed transfer below go through signing and sending and still
  // end in an error line.
  server.node.on<rpc::SendEthSignedRawTransaction>([](const message::req_eth_sign_transaction&) {
    return grpc::Status(grpc::StatusCode::INTERNAL, "refused");
  });
  std::vector<Params> failing(4);
  failing[0].from = "0x" + kTo;           // not the key's address
  failing[1].pri = kKey + "zz";           // not hex
  failing[2].pri = "0x" + kKey + "0000";  // keeps its "0x"
  failing[3].amount = "2";                // refused by the node
  // Both captures have to be in place before the first request, or early output would be missed.
  LogCapture log;
  StdoutCapture out;
  for (const auto& p : failing) expectClean("the reply", server.get(target(p)));
  for (const auto& line : log.lines()) expectClean("the log", line);
  expectClean("standard output", out.take());
  // The raw transaction is made with the key but must not hold its text; the serialized message is
  // searched, so every string field is covered.
  for (const auto& request : server.node.requests<rpc::SendEthSignedRawTransaction>())
    expectClean("the node request", request.SerializeAsString());
}

TEST(TokenAddressText, QelZeroBecomesZeroX) {
  // A leading "Qel0" decides: with it every "Qel0" in the text is replaced, as in "Qel0abQel0cd",
  // and without it the text stays as it is, even with one further in. The match is case-sensitive.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Qel0abc", "0xabc"}, {"Qel0abQel0cd", "0xab0xcd"}, {"abQel0cd", "abQel0cd"},
      {"Qel", "Qel"},       {"qel0ab", "qel0ab"},
  };
  for (const auto& [text, rewritten] : cases) EXPECT_EQ(tokenAddressText(text), rewritten);
}

}  // namespace
}  // namespace qel::api::wallet
