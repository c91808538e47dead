// The HTTPS listener end to end with a real TLS client: the same bytes as
// plain HTTP, keep-alive and pipelining, only modern protocols, stalled
// handshakes cut off, certificate swaps that leave open connections alone,
// and POST forms where a route accepts them.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// <utility> first: Boost 1.74's coroutine support needs it.
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "api/handlers/envelope.hpp"
#include "api/http/server.hpp"
#include "api/http/tls_context.hpp"
#include "http/test_client.hpp"
#include "support/test_pki.hpp"
#include "support/tls_client.hpp"

namespace qel::api {
namespace {

using namespace std::chrono_literals;
using qel::testing::TestPair;
using qel::testing::TestPki;
using qel::testing::TlsClient;
using qel::testing::TlsClientOptions;

// The reply joins v and pri with a slash, so a request that leaves pri out shows the separator
// alone: v=1 gives data "1/".
boost::asio::awaitable<void> echo(ControllerContext& context) {
  Controller controller(context);
  TxObjectResponse(controller, controller.getString("v") + "/" + controller.getString("pri"));
  co_return;
}

// One counter for the whole test program. It is not reset between tests, so a test reads it first
// and then waits for it to rise above that value.
std::atomic<int> slowStarted{0};

// Answers after 300 ms, without holding its thread.
boost::asio::awaitable<void> slow(ControllerContext& context) {
  // Counted before the first suspension, so a test that sees the number rise knows the handler has
  // begun and has about 300 ms still to go.
  ++slowStarted;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(300ms);
  co_await timer.async_wait(boost::asio::use_awaitable);
  Controller controller(context);
  TxObjectResponse(controller, controller.getString("v"));
}

// A raw reply with its Date header's value blanked: two replies compared
// byte for byte may straddle a second.
// A reply with the values that differ from reply to reply (its Date, and
// the fresh X-Request-Id of a request that sent none) replaced by "-".
std::string unstamped(std::string reply) {
  for (const std::string_view field : {"\r\nDate: ", "\r\nX-Request-Id: "}) {
    const std::size_t at = reply.find(field);
    if (at == std::string::npos) continue;
    const std::size_t end = reply.find("\r\n", at + 2);
    reply.replace(at + field.size(), end - (at + field.size()), "-");
  }
  return reply;
}

// Sends the request on a connection of its own and writes the parsed reply out again as text, so
// it can be compared with what came over TLS. No reply gives an empty string, which callers must
// check before they compare.
std::string rawPlain(std::uint16_t port, const std::string& request) {
  test::TestClient client(port);
  client.send(request);
  const auto reply = client.read();
  if (!reply) return {};
  std::ostringstream out;
  out << *reply;
  return out.str();
}

// Both listeners on 127.0.0.1, one test route that takes POST forms too.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    pair_ = pki_.issue("server");
    // These two paths stay the same for the whole test. A swap overwrites what they hold, and a
    // reload finds the new pair under the old names.
    files_ = {(pki_.directory() / "live.crt").string(), (pki_.directory() / "live.key").string()};
    // The files must be in place before load() reads them. A fatal failure from here on keeps the
    // test body from running.
    install(pair_);
    auto holder = TlsContextHolder::load(files_);
    ASSERT_TRUE(holder.ok()) << holder.error().text();
    holder_ = *holder;
    ASSERT_TRUE(router_.add("/test/echo", "GET:echo", echo));
    // Only /test/echo takes forms. /test/get has the same handler without this call, so a
    // difference between the two comes from the route and not from the handler.
    ASSERT_TRUE(router_.acceptForm("/test/echo"));
    ASSERT_TRUE(router_.add("/test/get", "GET:get", echo));
    ASSERT_TRUE(router_.add("/test/slow", "GET:slow", slow));
  }

  // Kept out of SetUp so that each test can choose its limits, and whether there is a plain
  // listener, before anything listens. Port 0 lets the system pick free ports, which are then read
  // back through port() and httpsPort().
  void start(HttpLimits limits = {}, bool plain = true) {
    HttpServerOptions options{"127.0.0.1", 0, 2, "prod", limits};
    options.plain = plain;
    // The listener shares this holder with the fixture, which is why a reload() called from a test
    // reaches the running server.
    options.https = HttpsListenerOptions{"127.0.0.1", 0, holder_};
    server_ = std::make_unique<HttpServer>(router_, std::move(options));
    const Status started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
  }

  void install(const TestPair& pair) {
    // Without overwrite_existing, copy_file reports an error when the target is there already, and
    // the second install of a test would fail.
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(pair.cert, files_.certFile, overwrite);
    std::filesystem::copy_file(pair.key, files_.keyFile, overwrite);
  }

  // The client is given the CA file of the same pki_ that issues the server's pairs, so a pair
  // issued later in a test verifies with the same options.
  TlsClientOptions verified() const {
    TlsClientOptions options;
    options.caFile = pki_.caFile().string();
    return options;
  }

  TestPki pki_;
  TestPair pair_;
  TlsFiles files_;
  std::shared_ptr<TlsContextHolder> holder_;
  Router router_;
  // Declared last and therefore destroyed first: the router and the certificate holder are still
  // there while the server goes down.
  std::unique_ptr<HttpServer> server_;
};

TEST_F(Https, RepliesAreByteEqualToPlainHttp) {
  start();
  ASSERT_NE(server_->httpsPort(), 0);
  ASSERT_NE(server_->httpsPort(), server_->port());
  for (const std::string request : {
           "GET /test/echo?v=%3Cb%3E HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
           "GET /test/missing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
           "POST /test/get HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
           "GET /test/echo HTTP/1.0\r\n\r\n",
       }) {
    const std::string plain = rawPlain(server_->port(), request);
    ASSERT_FALSE(plain.empty()) << request;
    EXPECT_EQ(unstamped(qel::testing::tlsExchange(server_->httpsPort(), request, verified())),
              unstamped(plain))
        << request;
  }
}

TEST_F(Https, KeepAliveAndPipeliningAsOnPlainHttp) {
  start();
  TlsClient client(server_->httpsPort(), verified());
  ASSERT_TRUE(client.handshake()) << client.error();
  EXPECT_EQ(client.alpn(), "http/1.1");
  // Both requests leave in one send, so the second is already under way before the first reply is
  // read. The replies must still come in the order of the requests, "1/" before "2/".
  ASSERT_TRUE(
      client.send("GET /test/echo?v=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                  "GET /test/echo?v=2 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto first = client.readReply();
  const auto second = client.readReply();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->find("\"data\":\"1/\""), std::string::npos) << *first;
  EXPECT_NE(second->find("\"data\":\"2/\""), std::string::npos) << *second;
  // Sent only after both replies were read: the connection has to outlive the pipelined pair.
  ASSERT_TRUE(client.send("GET /test/echo?v=3 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto third = client.readReply();
  ASSERT_TRUE(third);
  EXPECT_NE(third->find("\"data\":\"3/\""), std::string::npos) << *third;
}

// The second request came in a TLS record of its own: the server has read
// it off the socket into the TLS layer, but not yet out of it, when the
// drain begins; it is answered all the same.
TEST_F(Https, ADrainAnswersARequestWaitingInTheTlsLayer) {
  start();
  TlsClient client(server_->httpsPort(), verified());
  ASSERT_TRUE(client.handshake()) << client.error();
  // Taken before the first send; read later, it might already include this test's own request, and
  // the wait below would run its full length.
  const int before = slowStarted.load();
  ASSERT_TRUE(client.send("GET /test/slow?v=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(client.send("GET /test/slow?v=2 HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Gives the handler at least a second to start, looking every millisecond, and stops as soon as
  // it has.
  for (int i = 0; i < 1000 && slowStarted.load() == before; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_GT(slowStarted.load(), before);
  std::this_thread::sleep_for(50ms);  // the second record is at the server by now
  // drain() waits for the work to end, so it runs beside the test, which has to read the replies
  // meanwhile. The two handlers take about 600 ms one after the other, far below the limit of 10
  // s.
  auto drained = std::async(std::launch::async, [this] { return server_->drain(10s); });
  const auto first = client.readReply();
  const auto second = client.readReply();
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("\"data\":\"1\""), std::string::npos) << *first;
  ASSERT_TRUE(second) << "the request waiting in the TLS layer was dropped";
  EXPECT_NE(second->find("\"data\":\"2\""), std::string::npos) << *second;
  EXPECT_NE(second->find("Connection: close"), std::string::npos) << *second;
  EXPECT_TRUE(drained.get().complete);
}

TEST_F(Https, OnlyTls12And13WithForwardSecretAeadSuites) {
  start();
  struct Case {
    const char* name;
    int minVersion, maxVersion;
    std::vector<std::string> alpn;
    bool accepted;
    std::string protocol;
  };
  // With 0 for both versions the client settles on TLS 1.3. The ALPN cases show the rule: a client
  // that offers no protocol is accepted, one that lists h2 before http/1.1 is accepted too, and
  // one that offers h2 alone fails in the handshake.
  const Case cases[] = {
      {"default client", 0, 0, {"http/1.1"}, true, "TLSv1.3"},
      {"TLS 1.2", TLS1_2_VERSION, TLS1_2_VERSION, {"h2", "http/1.1"}, true, "TLSv1.2"},
      {"no ALPN", 0, 0, {}, true, "TLSv1.3"},
      {"TLS 1.1", TLS1_1_VERSION, TLS1_1_VERSION, {"http/1.1"}, false, ""},
      {"TLS 1.0", TLS1_VERSION, TLS1_VERSION, {"http/1.1"}, false, ""},
      {"h2 only", 0, 0, {"h2"}, false, ""},
  };
  for (const auto& c : cases) {
    TlsClientOptions options = verified();
    options.minVersion = c.minVersion;
    options.maxVersion = c.maxVersion;
    options.alpn = c.alpn;
    TlsClient client(server_->httpsPort(), options);
    ASSERT_EQ(client.handshake(), c.accepted) << c.name << ": " << client.error();
    // A refused handshake has no protocol or cipher to look at.
    if (!c.accepted) continue;
    EXPECT_EQ(client.protocol(), c.protocol) << c.name;
    const std::string cipher = client.cipher();
    // OpenSSL names TLS 1.3 suites "TLS_..." without the key exchange, while a TLS 1.2 name begins
    // with it, so ECDHE must show there. The check after this one looks for the AEAD part, GCM or
    // CHACHA20.
    EXPECT_TRUE(cipher.starts_with("TLS_") || cipher.starts_with("ECDHE-")) << cipher;
    EXPECT_TRUE(cipher.find("GCM") != std::string::npos ||
                cipher.find("CHACHA20") != std::string::npos)
        << cipher;
  }
  // A TLS 1.2 client that offers only suites without forward secrecy, or
  // without AEAD, finds none in common.
  for (const char* weak : {"AES128-GCM-SHA256", "ECDHE-RSA-AES128-SHA", "ECDHE-ECDSA-AES128-SHA"}) {
    TlsClientOptions options = verified();
    // The cap matters: TLS 1.3 suites are not governed by a TLS 1.2 cipher list, so an uncapped
    // client could still succeed with one of them. The first suite is AEAD without an ephemeral
    // key exchange; the other two are ephemeral but CBC with an HMAC, once for RSA and once for
    // ECDSA certificates.
    options.maxVersion = TLS1_2_VERSION;
    options.ciphers = weak;
    TlsClient client(server_->httpsPort(), options);
    EXPECT_FALSE(client.handshake()) << weak << ": " << client.cipher();
  }
}

TEST_F(Https, AHandshakeThatStallsIsClosedWithinTheRequestTimeout) {
  HttpLimits limits;
  // The time allowed for a request also bounds the handshake. It is shortened so that both stalled
  // clients are cut off quickly.
  limits.requestTimeout = 300ms;
  start(limits);
  // A plain TCP client that connects and sends nothing, so the handshake does not even begin.
  test::TestClient silent(server_->httpsPort());
  EXPECT_TRUE(silent.closedByServer());
  test::TestClient half(server_->httpsPort());
  // The length is given because the bytes contain zeros: built from the pointer alone, the string
  // would end at the first zero, after 4 of the 11 bytes.
  half.send(
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));  // a ClientHello cut short
  EXPECT_TRUE(half.closedByServer());
  // The listener goes on.
  TlsClient client(server_->httpsPort(), verified());
  EXPECT_TRUE(client.handshake()) << client.error();
}

// Handshakes under way have a bound of their own: connections that never
// finish theirs cannot hold more than it, whatever the timeouts. At the
// bound a waiting client displaces the oldest handshake once it has
// taken over a second, and is served.
TEST_F(Https, StalledHandshakesAreBoundedAndTheOldestMakesRoomForAClient) {
  HttpLimits limits;
  limits.requestTimeout = 1h;
  limits.firstRequestTimeout = 1h;  // only the handshake bound closes them
  limits.maxTlsHandshakes = 2;
  start(limits);
  std::vector<std::unique_ptr<test::TestClient>> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(std::make_unique<test::TestClient>(server_->httpsPort()));
    std::this_thread::sleep_for(100ms);  // accepted in this order
  }
  TlsClient client(server_->httpsPort(), verified());
  ASSERT_TRUE(client.handshake()) << client.error();
  ASSERT_TRUE(client.send("GET /test/echo?v=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto reply = client.readReply();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("\"data\":\"1/\""), std::string::npos) << *reply;
  EXPECT_TRUE(stalled[0]->closedByServer());
  EXPECT_TRUE(stalled[1]->closedByServer());
}

TEST_F(Https, AReloadServesNewHandshakesTheNewPairAndLeavesOpenConnectionsAlone) {
  start();
  TlsClient before(server_->httpsPort(), verified());
  ASSERT_TRUE(before.handshake()) << before.error();
  EXPECT_EQ(before.peerFingerprint(), pair_.fingerprint);

  // Issued by the same test CA, so only the fingerprint tells the two pairs apart; both pass the
  // client's verification.
  const TestPair next = pki_.issue("next");
  install(next);
  ASSERT_TRUE(holder_->reload());
  TlsClient after(server_->httpsPort(), verified());
  ASSERT_TRUE(after.handshake()) << after.error();
  EXPECT_EQ(after.peerFingerprint(), next.fingerprint);

  // The connection opened before goes on with its pair.
  ASSERT_TRUE(before.send("GET /test/echo?v=old HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto reply = before.readReply();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("\"data\":\"old/\""), std::string::npos) << *reply;

  // A bad pair (the key of another certificate) keeps the one in use.
  std::filesystem::copy_file(pair_.key, files_.keyFile,
                             std::filesystem::copy_options::overwrite_existing);
  // At this point live.crt belongs to the second pair and live.key to the first. The reload must
  // report failure, and the next handshake must still show the second pair's fingerprint.
  EXPECT_FALSE(holder_->reload());
  TlsClient kept(server_->httpsPort(), verified());
  ASSERT_TRUE(kept.handshake()) << kept.error();
  EXPECT_EQ(kept.peerFingerprint(), next.fingerprint);
}

TEST_F(Https, WithThePlainListenerOffOnlyTlsIsServed) {
  start({}, false);
  // Port 0 here means that there is no plain listener; a running one reports the port the system
  // gave it.
  EXPECT_EQ(server_->port(), 0);
  ASSERT_NE(server_->httpsPort(), 0);
  EXPECT_NE(qel::testing::tlsExchange(
                server_->httpsPort(),
                "GET /test/echo?v=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", verified())
                .find("\"data\":\"1/\""),
            std::string::npos);
}

// Content-Length is computed from the body, and the connection closes after the reply, so each
// case stands alone.
std::string post(const std::string& path, const std::string& contentType, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

TEST_F(Https, PostFormsReachRoutesThatAcceptThem) {
  HttpLimits limits;
  limits.bodyBytes = 1024;
  start(limits);
  const std::string get =
      rawPlain(server_->port(),
               "GET /test/echo?v=a+b&pri=k%26y HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  struct Case {
    const char* name;
    std::string request;
    std::string status;  // the reply's status line
  };
  const Case cases[] = {
      {"form", post("/test/echo", "application/x-www-form-urlencoded", "v=a+b&pri=k%26y"),
       "HTTP/1.1 200 OK"},
      {"form with charset",
       post("/test/echo", "Application/X-WWW-Form-Urlencoded; charset=utf-8", "v=a+b&pri=k%26y"),
       "HTTP/1.1 200 OK"},
      {"JSON body", post("/test/echo", "application/json", "{\"v\":1}"),
       "HTTP/1.1 415 Unsupported Media Type"},
      {"no content type",
       "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nv=1",
       "HTTP/1.1 415 Unsupported Media Type"},
      {"route without forms", post("/test/get", "application/x-www-form-urlencoded", "v=1"),
       "HTTP/1.1 404 Not Found"},
      {"body beyond the bound",
       post("/test/echo", "application/x-www-form-urlencoded", "v=" + std::string(1100, 'x')),
       "HTTP/1.1 413 Payload Too Large"},
  };
  for (const auto& c : cases) {
    const std::string reply = rawPlain(server_->port(), c.request);
    EXPECT_TRUE(reply.starts_with(c.status + "\r\n")) << c.name << ": " << reply;
    EXPECT_EQ(qel::testing::tlsExchange(server_->httpsPort(), c.request, verified()).substr(0, 20),
              reply.substr(0, 20))
        << c.name;
  }
  // The same parameters read from the body give the same reply as the query.
  EXPECT_EQ(unstamped(rawPlain(server_->port(), cases[0].request)), unstamped(get));
}

}  // namespace
}  // namespace qel::api
