// TLS on both sides through the real programs: the service over HTTPS in
// front, the dev node over TLS behind (and one that demands a client
// certificate), start-up refusals, POST forms of the two transfers, and
// hostile TLS input.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "http_get.hpp"
#include "raw_client.hpp"
#include "stack.hpp"
#include "support/test_pki.hpp"
#include "support/tls_client.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;
using qel::testing::TestPair;
using qel::testing::TestPki;
using qel::testing::TlsClient;
using qel::testing::TlsClientOptions;

// A reply without the blank line after its headers gives an empty body; the 4 steps over that
// separator.
std::string bodyOf(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string getRequest(const std::string& target) {
  // "Connection: close" matters because the exchange reads until the server closes; a connection
  // kept open would hold the test until its time bound.
  return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

std::string formPost(const std::string& path, const std::string& form,
                     const std::string& contentType = "application/x-www-form-urlencoded") {
  // Content-Length is the byte count of the form as it is already encoded, so the form must not be
  // changed afterwards. The content type is a parameter so that a test can send a wrong one.
  return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" +
         form;
}

// Gives the same text for a query string and for a form body, which lets one set of parameters go
// through GET and POST. The pairs nonce 0 and dec 18 become "nonce=0&dec=18".
std::string encoded(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out;
  for (const auto& [name, value] : params)
    out += (out.empty() ? "" : "&") + name + "=" + urlEncode(value);
  return out;
}

// Each test has a certificate authority of its own that issues the pairs for the service, the node
// and the service's client side. The helpers turn these into node arguments and configuration
// lines; each test then builds the Stack it needs from them, so there is no shared one.
class TlsBothSides : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
  }

  TlsBothSides()
      : api_(pki_.issue("api")), node_(pki_.issue("node")), client_(pki_.issue("client")) {}

  std::vector<std::string> nodeTls(bool demandClientCertificate) const {
    std::vector<std::string> args{"--tls-cert", node_.cert.string(), "--tls-key",
                                  node_.key.string()};
    // Naming an authority for clients is what makes the node demand a certificate; without it the
    // node only presents its own.
    if (demandClientCertificate)
      args.insert(args.end(), {"--tls-client-ca", pki_.caFile().string()});
    return args;
  }

  std::vector<std::string> serviceTls(bool withClientCertificate) const {
    // The line "EnableHTTP = false" is also read by Stack::waitUntilServing, which then waits for
    // the HTTPS listener's line. Spelled differently, it would wait for a plain listener that
    // never comes up.
    std::vector<std::string> lines{"EnableHTTPS = true",
                                   "EnableHTTP = false",
                                   "HTTPSPort = 0",
                                   "HTTPSCertFile = " + api_.cert.string(),
                                   "HTTPSKeyFile = " + api_.key.string(),
                                   "NodeTLS = true",
                                   "NodeCAFile = " + pki_.caFile().string()};
    // NodeCAFile above lets the service check the node; these two lines are what it shows when the
    // node checks the service.
    if (withClientCertificate) {
      lines.push_back("NodeCertFile = " + client_.cert.string());
      lines.push_back("NodeKeyFile = " + client_.key.string());
    }
    return lines;
  }

  // TLS in front and to the node: the node's and the service's sides as
  // nodeTls and serviceTls give them.
  StackOptions tlsOnBothSides(bool demandClientCertificate, bool withClientCertificate) const {
    // The two flags are independent so that a test can make the sides disagree: a node that
    // demands a certificate and a service that has none.
    StackOptions options;
    options.nodeArgs = nodeTls(demandClientCertificate);
    options.serviceConfig = serviceTls(withClientCertificate);
    return options;
  }

  TlsClientOptions verified() const {
    TlsClientOptions options;
    // The client checks the service's certificate against the test authority, so an exchange also
    // shows that the right chain was presented.
    options.caFile = pki_.caFile().string();
    return options;
  }

  std::string httpsGet(Stack& stack, const std::string& target) {
    // httpsPort() waits for the service's log line, so this can be called directly after the
    // start.
    return qel::testing::tlsExchange(stack.httpsPort(), getRequest(target), verified());
  }

  // Has to be declared before the pairs: members are initialised in this order, and the
  // constructor issues the pairs from pki_.
  TestPki pki_;
  TestPair api_, node_, client_;
};

// An operator rotates the certificate: new files in place, then SIGHUP. New
// connections get the new certificate; a pair that does not load keeps the
// one in use, and the service goes on serving.
TEST_F(TlsBothSides, SighupRotatesTheCertificateAndABadPairKeepsTheOldOne) {
  // The configuration names these two paths once; a rotation changes what is in the files, not
  // where they are.
  const std::filesystem::path certFile = pki_.directory() / "rotated.crt";
  const std::filesystem::path keyFile = pki_.directory() / "rotated.key";
  // The files are replaced one after the other, so for a moment they do not match. The signal must
  // come after both copies.
  const auto install = [&](const TestPair& pair) {
    std::filesystem::copy_file(pair.cert, certFile,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(pair.key, keyFile,
                               std::filesystem::copy_options::overwrite_existing);
  };
  // The first pair must be in place before the start, since a pair that does not load stops the
  // service.
  install(api_);
  StackOptions options;
  options.serviceConfig = {"EnableHTTPS = true", "HTTPSPort = 0",
                           "HTTPSCertFile = " + certFile.string(),
                           "HTTPSKeyFile = " + keyFile.string()};
  Stack stack("tls-sighup", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  ASSERT_NE(stack.httpsPort(), 0);
  // Connects anew on each call, because a connection keeps the certificate of its handshake. A
  // failed handshake comes back as text, which matches no fingerprint and shows its reason in the
  // failure message.
  const auto fingerprint = [&] {
    TlsClient client(stack.httpsPort(), verified());
    return client.handshake() ? client.peerFingerprint() : "handshake failed: " + client.error();
  };
  EXPECT_EQ(fingerprint(), api_.fingerprint);

  const TestPair next = pki_.issue("next");
  install(next);
  stack.service()->signal(SIGHUP);
  // The reload runs in the service after the signal is sent; connecting before this line is logged
  // could still meet the old certificate.
  EXPECT_FALSE(stack.service()->waitForLine("HTTPS certificate reloaded from", 20s).empty());
  EXPECT_EQ(fingerprint(), next.fingerprint);

  // The key of another certificate: refused, the new pair stays in use.
  std::filesystem::copy_file(api_.key, keyFile, std::filesystem::copy_options::overwrite_existing);
  // The files now hold the certificate of "next" and the key of "api", which do not belong
  // together.
  stack.service()->signal(SIGHUP);
  EXPECT_FALSE(stack.service()
                   ->waitForLine("HTTPS certificate not reloaded, the old one stays in use:", 20s)
                   .empty());
  // Still "next", not "api": a refused reload goes back to the last pair that loaded, not to the
  // one from the start.
  EXPECT_EQ(fingerprint(), next.fingerprint);
  const std::string reply = httpsGet(stack, "/api/GetMaxBlock");
  // A full request, after the handshakes above, shows that the service also still reaches its
  // node. The height is 0 because this test sends no transfer.
  EXPECT_EQ(bodyOf(reply), "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":0}") << reply;
}

TEST_F(TlsBothSides, HttpsInFrontTlsToTheNodeAndThePlainPortClosed) {
  StackOptions options = tlsOnBothSides(false, false);
  // A port picked beforehand gives the check at the end a number to try; with 0 there would be no
  // plain port to name.
  options.apiPort = freePort();
  Stack stack("tls-both", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  ASSERT_NE(stack.httpsPort(), 0);
  const auto& account = stack.account("secp256k1", 0);
  const std::string reply = httpsGet(stack, "/api/GetBalance?address=" + account.address);
  // The balance comes from the node, so this answer has passed through both TLS connections.
  EXPECT_EQ(bodyOf(reply), "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":\"1000000\"}") << reply;
  // EnableHTTP = false: nothing listens on HTTPPort.
  EXPECT_FALSE(rawExchange(options.apiPort, getRequest("/api/GetMaxBlock"), 5s).connected);
}

TEST_F(TlsBothSides, ANodeThatDemandsAClientCertificate) {
  // The node demands a client certificate and the service has one.
  StackOptions options = tlsOnBothSides(true, true);
  Stack stack("tls-mutual", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  const std::string reply = httpsGet(stack, "/api/GetMaxBlock");
  EXPECT_EQ(bodyOf(reply), "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":0}") << reply;
}

// The service stays "connecting", as with a node it cannot reach; the
// node's side of the handshake says why.
TEST_F(TlsBothSides, WithoutAClientCertificateTheServiceStaysConnecting) {
  StackOptions options = tlsOnBothSides(true, false);
  Stack stack("tls-no-client-cert", options);
  ASSERT_TRUE(stack.startNode()) << stack.problem;
  // Returns at the "a3" line. Waiting until the service serves would use up the whole bound, since
  // that point is not reached here.
  ASSERT_TRUE(stack.startService(false)) << stack.problem;
  // Waiting for the node's refusal first gives the check below its meaning: a handshake has
  // already failed when the service's output is searched.
  EXPECT_FALSE(stack.node()->waitForLine("peer did not return a certificate", 20s).empty())
      << stack.node()->output();
  EXPECT_EQ(stack.service()->output().find("server running on"), std::string::npos)
      << stack.service()->output();
}

TEST_F(TlsBothSides, APairThatDoesNotLoadStopsTheStartWithStatus1) {
  const std::string absent = (pki_.directory() / "absent.pem").string();
  // The first case pairs the service's certificate with the node's key, a valid key that belongs
  // elsewhere; the second names a file that does not exist.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPSKeyFile = " + node_.key.string(), "does not match the certificate"},
      {"HTTPSKeyFile = " + absent, absent + ": No such file or directory"},
  };
  for (const auto& [line, error] : cases) {
    StackOptions options;
    options.serviceConfig = {"EnableHTTPS = true", "HTTPSCertFile = " + api_.cert.string(), line};
    // Both rounds can use one name, because each Stack removes its directory at the end of its
    // round.
    Stack stack("tls-bad-pair", options);
    ASSERT_TRUE(stack.startNode()) << stack.problem;
    EXPECT_FALSE(stack.startService(false));
    // The exit status tells an orderly refusal from a program ended by a signal.
    EXPECT_EQ(stack.service()->wait(), 1);
    EXPECT_NE(stack.service()->output().find(error), std::string::npos)
        << stack.service()->output();
  }
}

TEST_F(TlsBothSides, PostFormsOfBothTransfersAnswerAsGetDoes) {
  StackOptions options;
  options.serviceConfig = {"AcceptFormBody = true", "EnableHTTPS = true", "HTTPSPort = 0",
                           "HTTPSCertFile = " + api_.cert.string(),
                           "HTTPSKeyFile = " + api_.key.string()};
  Stack stack("tls-forms", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  const auto& from = stack.account("secp256k1", 0);
  const auto& to = stack.account("ed25519", 0);
  const auto plainPost = [&](const std::string& request) {
    return rawExchange(stack.apiPort(), request, 30s);
  };

  // A transfer the service refuses: the same bytes for GET and for POST.
  const auto refused = encoded({{"fromAddr", from.address},
                                {"toAddr", to.address},
                                {"pri", from.pri},
                                {"amount", "-1"},
                                {"nonce", "0"}});
  // The GET answer is the reference for the two POST answers, one plain and one over TLS; all
  // three carry the same encoded parameters.
  const auto viaGet =
      rawExchange(stack.apiPort(), getRequest("/api/SendTransactionQel?" + refused));
  const auto viaPost = plainPost(formPost("/api/SendTransactionQel", refused));
  // A refused transfer is still status 200; the refusal is in the envelope.
  EXPECT_EQ(viaPost.status(), 200);
  EXPECT_EQ(viaPost.body(), viaGet.body());
  EXPECT_EQ(bodyOf(qel::testing::tlsExchange(
                stack.httpsPort(), formPost("/api/SendTransactionQel", refused), verified())),
            viaGet.body());

  // Both transfers through POST forms reach the chain.
  const auto native =
      plainPost(formPost("/api/SendTransactionQel", encoded({{"fromAddr", from.address},
                                                             {"toAddr", to.address},
                                                             {"pri", from.pri},
                                                             {"amount", "1.5"},
                                                             {"nonce", "0"}})));
  // Nonce 0 is still the right one here, which it would not be if a refused request above had used
  // it up.
  EXPECT_NE(native.body().find("\"errCode\":0"), std::string::npos) << native.body();
  // Nonce 1 follows the native transfer: both kinds of transfer count on the same account.
  const auto token = plainPost(formPost(
      "/api/SendTransactionToken", encoded({{"fromAddr", from.address},
                                            {"toAddr", stack.account("secp256k1", 1).ethAddress},
                                            {"pri", from.pri},
                                            {"amount", "2"},
                                            {"contract", stack.tokens().front().contract},
                                            {"nonce", "1"},
                                            {"dec", "18"}})));
  EXPECT_NE(token.body().find("\"errCode\":0"), std::string::npos) << token.body();
  // Nonces 0 and 1 were used, so the next is 2.
  EXPECT_EQ(nonce(stack, from.address), 2);

  // On a route that takes forms, another content type is answered 415; the route itself is found.
  EXPECT_EQ(plainPost(formPost("/api/SendTransactionQel", refused, "application/json")).status(),
            415);
  // Accepting forms opens POST for the transfers only: a lookup route is still not found.
  EXPECT_EQ(plainPost(formPost("/api/GetBalance", "address=" + from.address)).status(), 404);
}

TEST_F(TlsBothSides, PostIsNotFoundWhenFormsAreOff) {
  Stack stack("tls-forms-off");
  ASSERT_TRUE(stack.start()) << stack.problem;
  const auto& from = stack.account("secp256k1", 0);
  // The form lacks a recipient and an amount, but the 404 shows that the request is turned away by
  // its route, before its parameters count.
  const auto reply = rawExchange(
      stack.apiPort(), formPost("/api/SendTransactionQel",
                                encoded({{"fromAddr", from.address}, {"pri", from.pri}})));
  EXPECT_EQ(reply.status(), 404);
  // Shows that no transfer was made behind the 404.
  EXPECT_EQ(nonce(stack, from.address), 0);
}

// Hostile TLS input: each gets a clean close, and the service goes on.
TEST_F(TlsBothSides, HostileTlsInputIsClosedAndTheServiceGoesOn) {
  StackOptions options;
  options.serviceConfig = {"EnableHTTPS = true", "HTTPSPort = 0",
                           "HTTPSCertFile = " + api_.cert.string(),
                           "HTTPSKeyFile = " + api_.key.string()};
  Stack stack("tls-hostile", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  const std::uint16_t port = stack.httpsPort();
  ASSERT_NE(port, 0);
  const auto& account = stack.account("secp256k1", 0);
  // Makes a new TLS connection and asks for a balance, so it covers the listener, the service and
  // its node. The account sends nothing in this test, so its balance stays 1000000; the text names
  // the step that came before a failure.
  const auto stillServing = [&](const std::string& after) {
    EXPECT_NE(httpsGet(stack, "/api/GetBalance?address=" + account.address).find("\"1000000\""),
              std::string::npos)
        << "after " << after;
  };

  // Plain HTTP, and bytes that are no TLS record, instead of a ClientHello.
  for (const std::string& garbage : {getRequest("/api/GetMaxBlock"), std::string(4096, '\0'),
                                     std::string("\x16\x03\x01\xff\xff") + std::string(200, 'A')}) {
    const auto out = rawExchange(port, garbage, 15s);
    // True only when the service ended the connection itself, not when the 15 seconds ran out.
    EXPECT_TRUE(out.closed);
    // A plain HTTP request on the TLS port must not be answered with an envelope.
    EXPECT_EQ(out.received.find("errCode"), std::string::npos);
  }
  stillServing("garbage");

  // A client that stops in the middle of its handshake.
  const auto cut =
      rawExchange(port, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 30s);
  // The client keeps its side open and sends no more, so the service has to end the wait by itself
  // within 30 seconds. The length 11 is given because the literal holds NUL bytes; without it the
  // string would stop after four.
  EXPECT_TRUE(cut.closed);
  stillServing("a handshake cut short");

  // Thousands of handshakes, from several clients at once.
  std::atomic<int> completed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&] {
      for (int i = 0; i < 250; ++i) {
        // A new client for each round, closed at the end of it, so each round is a full
        // connection. No options are passed: this step counts handshakes and checks no
        // certificate.
        TlsClient client(port);
        if (client.handshake()) ++completed;
      }
    });
  }
  // The threads use local variables by reference, so they are joined before the count is read and
  // before those go out of scope. A fatal assertion placed ahead of this would return with threads
  // still running and end the program.
  for (auto& client : clients) client.join();
  // 8 clients with 250 rounds each make 2000; a single failed handshake leaves the count short.
  EXPECT_EQ(completed.load(), 2000);
  stillServing("2000 handshakes");
}

}  // namespace
}  // namespace qel::e2e
