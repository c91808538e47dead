// The native transfer through the HTTP server, against the fake node: the
// request the node gets (its signature checked with the chain's own
// Verify), the whole reply body, the plain lines on standard output.
#include "api/wallet/native_transfer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "node/conversions.hpp"
#include "support/log_capture.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet {
namespace {

using qel::test::LogCapture;

using namespace wallet_test;

// Sends transfers through the HTTP route with good and bad keys, senders, amounts and nonces, and
// checks how far each one gets. The route first turns the amount into units, then signs with the
// key, checks the signature against the sender and at last sends the request to the node; a
// failure at one step keeps the later ones from happening. The fixture's node accepts transfers
// unless a test replaces its handler or stops it. The helpers divide the outcomes: sendAccepted
// for transfers the node takes, expectSigningFailure for those that stop at the signature,
// sentRequest for a signature that must verify.
const std::string kSender = "Qel0" + std::string(kSecpAddress);
const std::string kRecipient = "Qel0" + std::string(kOtherAddress);

// The texts go into the query as they are, so a caller must percent-encode special characters
// itself, as in "1%2C5" for "1,5".
std::string transferTarget(std::string_view from, std::string_view to, std::string_view pri,
                           std::string_view amount = "1.5", std::string_view nonce = "7") {
  return "/api/SendTransactionQel?fromAddr=" + std::string(from) + "&toAddr=" + std::string(to) +
         "&pri=" + std::string(pri) + "&amount=" + std::string(amount) +
         "&nonce=" + std::string(nonce);
}

// GoogleTest builds a new fixture for each test, so the server, its node and the recorded requests
// start fresh.
class NativeTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.node.on<rpc::SendTransaction>([](const message::req_transaction&) {
      message::res_transaction reply;
      reply.set_hash("5e1f00d1");
      return reply;
    });
  }

  // The one request the node got, whose signature must verify against its sender.
  message::req_transaction sentRequest() {
    // The node's list grows over the whole test, so this works only while a single transfer has
    // been sent; use sendAccepted for later ones.
    const auto requests = server.node.requests<rpc::SendTransaction>();
    EXPECT_EQ(requests.size(), 1u);
    // The check above does not stop the function, so an empty list must be caught before
    // requests[0].
    if (requests.empty()) return {};
    const auto signedTx = node::signedTransactionFromRequest(requests[0]);
    EXPECT_TRUE(signedTx) << signedTx.error().text();
    if (signedTx) {
      // The hash is computed anew from the fields the node received, so a field changed after
      // signing would make this fail.
      const Status valid =
          chain::Verify(signedTx->Signature, signedTx->From.raw(), signedTx->SignHash());
      EXPECT_TRUE(valid) << valid.error().text();
    }
    return requests[0];
  }

  // A transfer the node accepts: the request it got.
  message::req_transaction sendAccepted(const std::string& target) {
    EXPECT_EQ(server.get(target), okBody("\"5e1f00d1\"")) << target;
    // Takes the newest request, so it can be called repeatedly in one test. It does not verify the
    // signature.
    const auto requests = server.node.requests<rpc::SendTransaction>();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? message::req_transaction() : requests.back();
  }

  // A transfer that fails before anything is sent.
  void expectSigningFailure(const std::string& target, const std::string& label,
                            const std::string& error) {
    // The service runs in this process, so its standard output lands in this capture, which must
    // begin before the request.
    StdoutCapture out;
    EXPECT_EQ(server.get(target), errBody(jsonText(error))) << target;
    // The same error is printed twice, first under the label of the step that failed: "err1 =" for
    // signing, "err2=" for the check of the finished signature. Searching for both labels also
    // catches a line from the wrong step.
    EXPECT_EQ(plainLines(out.take(), {"err1 =", "err2=", "签名错误="}),
              (std::vector<std::string>{label + " " + error, "签名错误= " + error}))
        << target;
    // No call at all may have reached the node, so this helper does not fit after a transfer that
    // was sent.
    EXPECT_TRUE(server.node.calls().empty()) << target;
  }

  WalletServer server;
};

TEST_F(NativeTransfer, SignsASecp256k1TransferAndSendsIt) {
  EXPECT_EQ(server.get(transferTarget(kSender, kRecipient, kSecpKey)), okBody("\"5e1f00d1\""));
  const auto request = sentRequest();
  EXPECT_EQ(request.from(), kSender);
  EXPECT_EQ(request.to(), kRecipient);
  // 1.5 coins at 100000000000 units each.
  EXPECT_EQ(request.amount(), 150000000000u);
  EXPECT_EQ(request.nonce(), 7u);
  // The query carries no gas fields; the route fills in all three with the same number.
  EXPECT_EQ(request.gaslimit(), 21000u);
  EXPECT_EQ(request.gasfeecap(), 21000u);
  EXPECT_EQ(request.gasprice(), 21000u);
  EXPECT_EQ(request.input(), "");
  // The Signature's CBOR form: 58 42, type 0, R S and the recovery id.
  ASSERT_EQ(request.sign().size(), 68u);
  // The length 3 is needed because the text ends in a zero byte, at which a plain literal would be
  // cut. 0x42 is 66: the type byte and 65 signature bytes, 68 with the two header bytes.
  EXPECT_EQ(request.sign().substr(0, 3), std::string("\x58\x42\x00", 3));
}

TEST_F(NativeTransfer, SignsAnEd25519TransferWithABase58Key) {
  // The fourth character of the sender chooses ed25519; the key text is the base58 form of the 64
  // bytes of seed and public key.
  EXPECT_EQ(server.get(transferTarget(edAddress(), kSender, edKeyText())), okBody("\"5e1f00d1\""));
  const auto request = sentRequest();
  EXPECT_EQ(request.from(), edAddress());
  ASSERT_EQ(request.sign().size(), 67u);  // 58 41, type 1, 64 signature bytes
  EXPECT_EQ(request.sign().substr(0, 3), std::string("\x58\x41\x01", 3));
}

TEST_F(NativeTransfer, KeyTextForms) {
  const std::string key(kSecpKey);
  ASSERT_EQ(server.get(transferTarget(kSender, kRecipient, key)), okBody("\"5e1f00d1\""));
  // Must be taken before the loop, since sentRequest accepts only one recorded request.
  const std::string reference = sentRequest().sign();
  // The last form has 68 characters, still short enough to lose both "0x"; the one with 70 in the
  // next test keeps its prefix.
  const std::vector<std::string> sameKey = {
      "0x" + key,                                        // 66 characters: "0x" dropped
      upper(key),                                        // either letter case
      key + "zz",                                        // junk after the key is not read
      "0x" + key.substr(0, 32) + "0x" + key.substr(32),  // every "0x" of a short text goes
  };
  for (const auto& pri : sameKey) {  // deterministic signatures: the same key signed
    EXPECT_EQ(sendAccepted(transferTarget(kSender, kRecipient, pri)).sign(), reference) << pri;
  }
}

TEST_F(NativeTransfer, KeyTextsThatGiveNoUsableKey) {
  const std::string key(kSecpKey);
  struct Case {
    std::string from;
    std::string pri;
    std::string error;
  };
  const std::vector<Case> cases = {
      // 70 characters keep their "0x", and "0x" is no hex pair: no key bytes.
      {kSender, "0x" + key + "0000", "invalid length, need 256 bits"},
      {kSender, key.substr(0, 63), "invalid length, need 256 bits"},  // 31 bytes
      {kSender, "", "invalid length, need 256 bits"},
      {kSender, std::string(64, '0'), "invalid private key, zero or negative"},
      // 71 characters and more are base58; hex digits hold "0", outside the alphabet.
      {edAddress(), crypto::toHex(edKeyBytes()), "ed25519 signature invalid private key"},
      {edAddress(), std::string(200, '2'), "ed25519 signature invalid private key"},
  };
  // In all these cases no signature comes about, hence "err1 =" throughout.
  for (const auto& c : cases)
    expectSigningFailure(transferTarget(c.from, kRecipient, c.pri), "err1 =", c.error);
}

TEST_F(NativeTransfer, SenderTextsThatDoNotSign) {
  struct Case {
    std::string from;
    std::string label;
    std::string error;
  };
  // The sender text, not the key, decides the signature type. A type 0 sender with a usable key
  // gets a signature, which then fails against the address (err2); a type 1 sender fails already
  // on the 32-byte key (err1).
  const std::vector<Case> cases = {
      // A key of another address fails the self-check.
      {"Qel0" + std::string(kOtherAddress), "err2=", "signature verification failed"},
      // "0x" becomes "Qel0": type 0, but no address to check against.
      {"0x", "err2=", "signature verification failed"},
      // Three characters: type 1, and a 32-byte key is no ed25519 key.
      {"abc", "err1 =", "ed25519 signature invalid private key"},
      {edAddress(), "err1 =", "ed25519 signature invalid private key"},
  };
  for (const auto& c : cases)
    expectSigningFailure(transferTarget(c.from, kRecipient, kSecpKey), c.label, c.error);
}

TEST_F(NativeTransfer, ZeroXAddressesBecomeProtocolZeroTexts) {
  struct Case {
    std::string from;
    std::string to;
    std::string sentFrom;
    std::string sentTo;
  };
  const std::string a(kSecpAddress);
  const std::string b(kOtherAddress);
  // The recipient is not checked as an address: even "ab0xcd" is signed and sent. Its letter case
  // is kept as well.
  const std::vector<Case> cases = {
      {"0x" + a, "0x" + b, kSender, kRecipient},
      {kSender, "0x" + upper(b), kSender, "Qel0" + upper(b)},
      // Every "0x" is replaced once the text begins with one.
      {kSender, "0xab0xcd", kSender, "Qel0abQel0cd"},
      // A text that does not begin with "0x" stays as it is.
      {kSender, "ab0xcd", kSender, "ab0xcd"},
  };
  for (const auto& c : cases) {
    const auto request = sendAccepted(transferTarget(c.from, c.to, kSecpKey));
    EXPECT_EQ(request.from(), c.sentFrom);
    EXPECT_EQ(request.to(), c.sentTo);
  }
}

TEST_F(NativeTransfer, AmountInUnitsAndNonceAsUnsigned) {
  struct Case {
    std::string amount;
    std::string nonce;
    std::uint64_t units;
    std::uint64_t sentNonce;
  };
  // Amounts are cut, not rounded: 1.123456789012 is 112345678901.2 units and sends 112345678901. A
  // nonce is read as a signed number and sent as unsigned, so -1 becomes the largest 64-bit value.
  // Text that is no number gives 0, and one too large stops at 9223372036854775807.
  const std::vector<Case> cases = {
      {"1.5", "-1", 150000000000u, 18446744073709551615u},
      {"0.000000000001", "abc", 0, 0},  // below one unit: dropped
      {"1.123456789012", "", 112345678901u, 0},
      {"1e-11", "%2B7", 1, 7},  // "+7"
      {"184467440.73709551615", "99999999999999999999", 18446744073709551615u,
       9223372036854775807u},
  };
  for (const auto& c : cases) {
    const auto request =
        sendAccepted(transferTarget(kSender, kRecipient, kSecpKey, c.amount, c.nonce));
    EXPECT_EQ(request.amount(), c.units) << c.amount;
    EXPECT_EQ(request.nonce(), c.sentNonce) << c.nonce;
  }
}

TEST_F(NativeTransfer, AmountsThatDoNotFitAreRefusedBeforeSigning) {
  // The limits are exact to one unit: 184467440.73709551616 is one more than 64 bits hold, and
  // -0.00000000001 is minus one unit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "amount is not a decimal number"},
      {"", "amount is not a decimal number"},
      {"1%2C5", "amount is not a decimal number"},
      {"-1", "amount is negative"},
      {"-0.00000000001", "amount is negative"},
      {"184467440.73709551616", "amount is out of range"},
      {"1e400", "amount is out of range"},
  };
  for (const auto& [text, error] : cases) {
    StdoutCapture out;
    EXPECT_EQ(server.get(transferTarget(kSender, kRecipient, kSecpKey, text)),
              errBody(jsonText(error)))
        << text;
    // The key is a good one, so silence here shows that the amount was refused before the signing
    // step could print.
    EXPECT_TRUE(plainLines(out.take(), {"err1 =", "err2=", "签名错误="}).empty());
  }
  EXPECT_TRUE(server.node.calls().empty());
}

TEST_F(NativeTransfer, NodeRejectionIsTheFailureReply) {
  // Replaces the accepting handler from SetUp.
  server.node.on<rpc::SendTransaction>([](const message::req_transaction&) {
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "nonce too low");
  });
  StdoutCapture out;
  EXPECT_EQ(server.get(transferTarget(kSender, kRecipient, kSecpKey)),
            errBody("\"rpc error: code = FailedPrecondition desc = nonce too low\""));
  EXPECT_TRUE(plainLines(out.take(), {"err1 =", "err2=", "签名错误="}).empty());
  // It also shows that a rejected transfer is not sent a second time.
  sentRequest();  // signed and sent all the same
}

TEST_F(NativeTransfer, NodeDownIsTheFailureReply) {
  server.node.stop();
  EXPECT_TRUE(isNodeDownFailure(server.get(transferTarget(kSender, kRecipient, kSecpKey))));
}

TEST_F(NativeTransfer, NoKeyTextInRepliesLogsOrOutput) {
  const std::string key(kSecpKey);
  // The piece from the middle of the key catches a text that shows only part of it.
  const std::vector<std::string> secrets = {key, upper(key), key.substr(8, 24), edKeyText()};
  const auto expectClean = [&](std::string_view where, const std::string& text) {
    for (const auto& secret : secrets)
      EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds key text: " << text;
  };
  server.node.on<rpc::SendTransaction>([](const message::req_transaction&) {
    return grpc::Status(grpc::StatusCode::INTERNAL, "refused");
  });
  // The four take different paths: a failed self-check, a signed transfer the node refuses, and
  // two keys of the wrong kind for their sender.
  const std::vector<std::string> targets = {
      transferTarget("Qel0" + std::string(kOtherAddress), kRecipient, key),  // not the sender's
      transferTarget(kSender, kRecipient, key + "0000x"),                    // refused by the node
      transferTarget(edAddress(), kRecipient, "0x" + key),
      transferTarget(kSender, kRecipient, edKeyText()),
  };
  // Both captures must be open before the first request, or lines written early would go unseen.
  LogCapture log;
  StdoutCapture out;
  for (const auto& target : targets) expectClean("the reply", server.get(target));
  for (const auto& line : log.lines()) expectClean("the log", line);
  expectClean("standard output", out.take());
  // The serialized message covers every field at once, so key text in any of them would be found.
  for (const auto& request : server.node.requests<rpc::SendTransaction>())
    expectClean("the node request", request.SerializeAsString());
}

TEST(AddressSignType, FourthCharacterZeroIsSecp256k1) {
  // Only the fourth character counts: "xyz0" is type 0 whatever its prefix, while "QelA0" has its
  // zero one place too late. Texts too short to have a fourth character are type 1.
  const std::vector<std::pair<std::string, int>> cases = {
      {"Qel0ab", 0}, {"Qel0", 0}, {"xyz0", 0}, {"Qel1", 1}, {"Qel", 1}, {"", 1}, {"QelA0", 1},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(addressSignType(text), type) << text;
}

}  // namespace
}  // namespace qel::api::wallet
