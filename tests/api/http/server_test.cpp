/*
 * Runs a real HttpServer on a loopback port and checks the replies, connection state and log lines
 * that come out. The usual fixture is Server, which registers the routes and starts listening; a
 * test hands its port() to a TestClient that sends raw requests and parses the replies. Tests that
 * need a handler, budget or timing of their own build the Router and HttpServer themselves. The
 * drain tests share a counter that the slow handler raises, so that a test knows its request is at
 * work before it drains. The last tests check request ids, first on the function alone, then
 * through the server.
 */
#include "api/http/server.hpp"
#include "api/http/request_id.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "api/handlers/envelope.hpp"
#include "api/http/request_id.hpp"
#include "http/test_client.hpp"
#include "support/log_capture.hpp"

namespace qel::api {
namespace {

using qel::test::LogCapture;

using test::getRequest;
using test::TestClient;

// Throws std::out_of_range on purpose: for {1, 2, 3} the index is 5 and at() checks it against the
// size. Keeping it out of line gives the throw a stack frame of its own in this source file, which
// the crash test looks for in the log.
[[gnu::noinline]] int elementBeyondTheEnd(const std::vector<int>& values) {
  return values.at(values.size() + 2);
}

// Sends the query parameter `v` back as the reply's data. Nothing is awaited, but the co_return is
// what makes the function a coroutine, and the route table takes handlers that return an
// awaitable.
boost::asio::awaitable<void> echo(ControllerContext& context) {
  Controller controller(context);
  TxObjectResponse(controller, controller.getString("v"));
  co_return;
}

boost::asio::awaitable<void> crash(ControllerContext& context) {
  Controller controller(context);
  // The throw happens while the argument is evaluated, so TxObjectResponse is not entered and no
  // reply exists when the exception leaves the handler.
  TxObjectResponse(controller, elementBeyondTheEnd({1, 2, 3}));
  co_return;
}

// Ends normally without a reply, which the server has to turn into a 500 itself. The log line for
// it names the handler `silent`, the part of "GET:silent" after the colon.
boost::asio::awaitable<void> silent(ControllerContext&) {
  co_return;
}

// Stands in for a wallet route: the frame does not care what a handler does.
boost::asio::awaitable<void> trivial(ControllerContext& context) {
  Controller controller(context);
  TxObjectResponse(controller, 0);
  co_return;
}

// A server on 127.0.0.1 and an ephemeral port with two routes at service
// paths and three test routes.
class Server {
 public:
  // The checks are EXPECT because gtest's ASSERT macros cannot be used in a constructor. A failed
  // start is therefore reported, but the test body still runs.
  explicit Server(std::string runMode = "prod", HttpLimits limits = {}) {
    EXPECT_TRUE(router_.add("/api/GetBalance", "GET:GetBalance", trivial));
    EXPECT_TRUE(router_.add("/api/GetNonce", "GET:GetNonce", trivial));
    EXPECT_TRUE(router_.add("/test/echo", "GET:echo", echo));
    EXPECT_TRUE(router_.add("/test/crash", "GET:crash", crash));
    EXPECT_TRUE(router_.add("/test/silent", "GET:silent", silent));
    // Port 0 lets the system pick a free port, so tests do not collide; port() gives the real one
    // once the server has started.
    HttpServerOptions options{"127.0.0.1", 0, 2, std::move(runMode), limits};
    server_ = std::make_unique<HttpServer>(router_, std::move(options));
    const Status started = server_->start();
    EXPECT_TRUE(started) << (started ? "" : started.error().text());
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  // Declared before server_ so that it is destroyed after it: the server is built on this router.
  Router router_;
  std::unique_ptr<HttpServer> server_;
};

bool anyLineHas(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The captured lines that carry `part`, from the first such line on.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, std::string_view part) {
  auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  });
  // Lines after the first match are kept whether or not they carry `part`, so a test can look at
  // what was logged next. Without a match the result is empty, so callers check the size before
  // they index.
  return {first, lines.end()};
}

TEST(HttpServer, ListensOnAnEphemeralPortAndLogsIt) {
  // Set up before the server, since the lines under test are written while it starts.
  LogCapture log;
  Server server;
  ASSERT_NE(server.port(), 0);
  EXPECT_TRUE(anyLineHas(log.lines(), "[I]"));
  EXPECT_TRUE(anyLineHas(log.lines(), "127.0.0.1:" + std::to_string(server.port())));
}

TEST(HttpServer, PortInUseIsACriticalListenError) {
  Server first;
  Router router;
  LogCapture log;
  // `first` still holds the port at this point, so start() must fail. The router can stay empty
  // because no request is served.
  HttpServer second(router, HttpServerOptions{"127.0.0.1", first.port(), 1, "prod", {}});
  const Status started = second.start();
  ASSERT_FALSE(started);
  // rfind with position 0 can match only at the very beginning, so a result of 0 means "starts
  // with".
  EXPECT_EQ(started.error().text().rfind("listen tcp 127.0.0.1:", 0), 0u) << started.error().text();
  const auto lines = linesFrom(log.lines(), "ListenAndServe: ");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("[C]"), std::string::npos);
  // The log line carries the same text that start() returned, so the two cannot drift apart
  // unnoticed.
  EXPECT_NE(lines[0].find("  ListenAndServe: " + started.error().text()), std::string::npos);
}

TEST(HttpServer, JsonReplyHeaders) {
  Server server;
  TestClient client(server.port());
  const auto reply = client.get("/test/echo?v=%3Cb%3E");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ((*reply)[test::http::field::content_type], "application/json; charset=utf-8");
  // The length is in bytes. The four Chinese characters of the message take three bytes each in
  // UTF-8, so a length counted in characters would be 8 too small.
  EXPECT_EQ((*reply)[test::http::field::content_length], std::to_string(reply->body().size()));
  EXPECT_TRUE((*reply)[test::http::field::date].ends_with(" GMT"))
      << (*reply)[test::http::field::date];
  // An HTTP date has fixed width: "Sun, 06 Nov 1994 08:49:37 GMT" is 29 characters, with the day
  // padded to two digits.
  EXPECT_EQ((*reply)[test::http::field::date].size(), 29u);
  EXPECT_EQ(reply->count(test::http::field::allow), 0u);
  EXPECT_EQ(reply->body(), "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":\"\\u003cb\\u003e\"}");
}

// A request the reply budget cannot take within its wait is answered a
// JSON body that callers read as they read every failure, and told when to
// come back.
TEST(HttpServer, ARequestTheBudgetCannotTakeIsAJson503WithRetryAfter) {
  Router router;
  ASSERT_TRUE(router.add("/api/GetBalance", "GET:GetBalance", trivial));
  router.replyBudget()->setCapacity(1000);
  // Charges the whole capacity of 1000 before the server starts, so a request finds no room. It is
  // a named object so that the charge lasts to the end of the test; a temporary would be gone
  // after this statement.
  const ReplyCharge filled(*router.replyBudget(), 1000);
  HttpServer server(router, HttpServerOptions{"127.0.0.1", 0, 1, "prod", {}});
  ASSERT_TRUE(server.start());
  TestClient client(server.port());
  // The refusal comes after the server's own wait for room, so that wait has to stay below the
  // client's 10 s read limit, or get() returns nothing.
  const auto reply = client.get("/api/GetBalance?address=x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 503u);
  EXPECT_EQ((*reply)[test::http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ((*reply)[test::http::field::retry_after], "1");
  EXPECT_EQ(reply->body(),
            R"({"errCode":1001,"msg":"操作失败","data":"server busy: the request was not run; )"
            R"(retry after 1 s"})");
  // This router has no such route, so the request is answered without running a handler, even
  // though the budget is still full.
  const auto answered = client.get("/api/GetNonce");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->count(test::http::field::retry_after), 0u) << "only the refusal has one";
}

TEST(HttpServer, TableRoutesAnswerGet) {
  Server server;
  TestClient client(server.port());
  const auto reply = client.get("/api/GetBalance?address=x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ(reply->body().rfind("{\"errCode\":", 0), 0u);
}

TEST(HttpServer, NotFoundAndMethodNotAllowed) {
  Server server;
  struct Case {
    std::string request;
    unsigned status;
  };
  // POST and PUT on a GET route count as not found, while FOO, lower-case get and PROPFIND are
  // methods not allowed. Paths match exactly: another case or a trailing slash is a different
  // path.
  const std::vector<Case> cases = {
      {"POST /api/GetBalance HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 404},
      {"PUT /api/GetNonce HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 404},
      {getRequest("/api/getbalance"), 404},
      {getRequest("/api/GetBalance/"), 404},
      {getRequest("/nowhere?x=1"), 404},
      {getRequest("/"), 404},
      {"FOO /api/GetBalance HTTP/1.1\r\nHost: t\r\n\r\n", 405},
      {"get /api/GetBalance HTTP/1.1\r\nHost: t\r\n\r\n", 405},
      {"PROPFIND /api/GetBalance HTTP/1.1\r\nHost: t\r\n\r\n", 405},
  };
  // Each case has its own connection, so bytes left over from one cannot be read as the reply to
  // the next.
  for (const auto& c : cases) {
    TestClient client(server.port());
    client.send(c.request);
    const auto reply = client.read();
    ASSERT_TRUE(reply) << c.request;
    EXPECT_EQ(reply->result_int(), c.status) << c.request;
    EXPECT_EQ((*reply)[test::http::field::content_type], "text/html; charset=utf-8");
    EXPECT_NE(reply->body().find(std::to_string(c.status)), std::string::npos);
    EXPECT_EQ((*reply)[test::http::field::date].size(), 29u) << c.request;
    // A 405 names the one method the routes take; a 404 names none.
    EXPECT_EQ((*reply)[test::http::field::allow], c.status == 405 ? "GET" : "") << c.request;
    // The connection stays usable.
    const auto next = client.get("/test/echo?v=1");
    ASSERT_TRUE(next) << c.request;
    EXPECT_EQ(next->result_int(), 200u);
  }
}

TEST(HttpServer, HeadGetsTheStatusWithoutABody) {
  Server server;
  TestClient client(server.port());
  client.send("HEAD /api/GetBalance HTTP/1.1\r\nHost: t\r\n\r\n");
  // The parser must be told that no body follows: a reply to HEAD may state a Content-Length
  // without sending those bytes, and the read would wait for them.
  const auto reply = client.read(/*headOnly=*/true);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 404u);
  // Shows that no body was sent: stray bytes would stand before the next status line and this
  // reply would not parse.
  const auto next = client.get("/test/echo?v=after");
  ASSERT_TRUE(next);
  EXPECT_NE(next->body().find("\"after\""), std::string::npos);
}

TEST(HttpServer, KeepAliveServesRequestsInTurn) {
  Server server;
  TestClient client(server.port());
  for (int i = 0; i < 5; ++i) {
    const auto reply = client.get("/test/echo?v=" + std::to_string(i));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->keep_alive());
    EXPECT_NE(reply->body().find("\"data\":\"" + std::to_string(i) + "\""), std::string::npos);
  }
}

TEST(HttpServer, PipelinedRequestsAnswerInOrder) {
  Server server;
  TestClient client(server.port());
  std::string burst;
  for (int i = 0; i < 8; ++i) burst += getRequest("/test/echo?v=" + std::to_string(i));
  burst += getRequest("/nowhere");
  burst += getRequest("/test/echo?v=last", "Connection: close\r\n");
  // All ten requests go out in one write, so the server has several of them at hand while it
  // answers the first. The replies carry nothing that ties them to a request, so their order is
  // all a client can go by. The 404 in ninth place must not end the sequence.
  client.send(burst);
  for (int i = 0; i < 8; ++i) {
    const auto reply = client.read();
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->body(),
              "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":\"" + std::to_string(i) + "\"}");
  }
  const auto missing = client.read();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->result_int(), 404u);
  const auto last = client.read();
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->keep_alive());
  EXPECT_NE(last->body().find("\"last\""), std::string::npos);
  // closedByServer() gives false when unread bytes are buffered or more data arrives, so this also
  // rules out an eleventh reply.
  EXPECT_TRUE(client.closedByServer());
}

// Connections are spread over the server's threads in turn: a handler that
// keeps its thread busy holds back neither the accepting of new
// connections nor a connection on another thread.
TEST(HttpServer, BusyHandlerHoldsBackOnlyItsOwnThread) {
  // Both promises are declared before the server so that they outlive it: the handler refers to
  // them from a server thread.
  std::promise<void> started;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  Router router;
  ASSERT_TRUE(router.add("/test/busy", "GET:busy",
                         [&](ControllerContext& context) -> boost::asio::awaitable<void> {
                           // A promise can be set only once, so this route serves a single request
                           // per test; a second would throw here.
                           started.set_value();
                           released.wait();  // as a long computation would
                           Controller controller(context);
                           TxObjectResponse(controller, "done");
                           co_return;
                         }));
  ASSERT_TRUE(router.add("/test/echo", "GET:echo", echo));
  HttpServer server(router, HttpServerOptions{"127.0.0.1", 0, 2, "prod", {}});
  ASSERT_TRUE(server.start());

  TestClient busy(server.port());
  busy.send(getRequest("/test/busy"));
  // Without this wait the second connection could be served before the handler blocks, and the
  // test would show nothing.
  started.get_future().wait();
  // Connects after `busy`, so with connections dealt in turn it lands on the other thread. On the
  // same thread, get() would give up after 10 s, as the handler is released only after it.
  TestClient other(server.port());
  const auto reply = other.get("/test/echo?v=meanwhile");
  // Comes before the assertion on the reply. If that failed and returned first, the handler would
  // still be waiting when the server is torn down.
  release.set_value();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body().find("\"meanwhile\""), std::string::npos);
  const auto done = busy.read();
  ASSERT_TRUE(done);
  EXPECT_NE(done->body().find("\"done\""), std::string::npos);
}

TEST(HttpServer, Http10ClosesUnlessAskedToKeepAlive) {
  Server server;
  {
    TestClient client(server.port());
    client.send("GET /test/echo?v=a HTTP/1.0\r\n\r\n");
    const auto reply = client.read();
    ASSERT_TRUE(reply);
    // Beast gives the version as major times ten plus minor, so 10 is HTTP/1.0 and 11 is HTTP/1.1.
    EXPECT_EQ(reply->version(), 10u);
    EXPECT_TRUE(client.closedByServer());
  }
  TestClient client(server.port());
  client.send("GET /test/echo?v=a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  ASSERT_TRUE(client.read());
  // A second request on the same socket is the proof that the first reply left the connection
  // open.
  client.send("GET /test/echo?v=b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  const auto second = client.read();
  ASSERT_TRUE(second);
  EXPECT_NE(second->body().find("\"b\""), std::string::npos);
}

TEST(HttpServer, HeadBelowTheBoundIsServedWhole) {
  Server server;
  TestClient client(server.port());
  // 60 KiB is 61440 bytes, which leaves the request line and fields about 4 KiB below the 64 KiB
  // bound.
  const std::string value(60 * 1024, 'k');
  const auto reply = client.get("/test/echo?v=" + value);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ(reply->body(), "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":\"" + value + "\"}");
}

// A request whose head (request line, fields, blank line) is `size` bytes.
std::string requestWithHeadOf(std::size_t size) {
  // The frame without a value is 42 bytes, so a head of 65536 bytes gets 65494 letters. `size`
  // must be at least 42, or the unsigned subtraction wraps to a huge count.
  const std::string frame = getRequest("/test/echo?v=");
  return getRequest("/test/echo?v=" + std::string(size - frame.size(), 'k'));
}

TEST(HttpServer, HeadBoundIsExactly64KiB) {
  Server server;
  {
    TestClient client(server.port());
    client.send(requestWithHeadOf(64 * 1024));
    const auto reply = client.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result_int(), 200u);
  }
  TestClient client(server.port());
  // One byte over. The target alone is 65508 bytes, still below the bound, and the answer is 431;
  // the "long target" case of the next test passes the bound with its target alone, 66573 bytes,
  // and gets 414.
  client.send(requestWithHeadOf(64 * 1024 + 1));
  const auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 431u);
}

TEST(HttpServer, HeadAboveTheBoundIsRefusedAndClosed) {
  Server server;
  struct Case {
    const char* name;
    std::string request;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {"long target", getRequest("/test/echo?v=" + std::string(65 * 1024, 'k')), 414},
      {"long fields",
       getRequest("/test/echo?v=1", "X-Big: " + std::string(65 * 1024, 'h') + "\r\n"), 431},
      {"many fields",
       [] {
         // No field here is long, at most 21 bytes with its line end, but 4000 of them add up to
         // 82890 bytes. The bound is thus on the whole head, not on a single field.
         std::string fields;
         for (int i = 0; i < 4000; ++i) fields += "X-F" + std::to_string(i) + ": 0123456789\r\n";
         return getRequest("/test/echo?v=1", fields);
       }(),
       431},
  };
  for (const auto& c : cases) {
    TestClient client(server.port());
    client.send(c.request);
    const auto reply = client.read();
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->result_int(), c.status) << c.name;
    EXPECT_FALSE(reply->keep_alive()) << c.name;
    // The rest of the refused head is not read as a request, so the server cannot tell where a
    // next one would begin and has to close. A reset counts as closed too, since closing a socket
    // with unread input can send one.
    EXPECT_TRUE(client.closedByServer()) << c.name;
  }
}

TEST(HttpServer, BodyBeyondTheBoundIsRefused) {
  Server server;
  TestClient client(server.port());
  // The whole body is really sent, as by a client that does not wait for an answer. The 413 must
  // still reach it, although closing with unread input can cost a client the reply.
  client.send("GET /test/echo?v=1 HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n" +
              std::string(100000, 'b'));
  const auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 413u);
  EXPECT_TRUE(client.closedByServer());
}

// A GET's body, by its length or in chunks, is read and dropped: the
// request behind it is answered.
TEST(HttpServer, ABodyIsReadAndIgnored) {
  // The chunked form is one chunk of 5 bytes, then the chunk of size 0 and the blank line that end
  // the body. The body looks like a parameter `v`, so a reply with "q" shows that parameters come
  // from the query and not from the body.
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"Content-Length: 5", "v=zzz"},
      {"Transfer-Encoding: chunked", "5\r\nv=zzz\r\n0\r\n\r\n"},
  };
  for (const auto& [field, body] : bodies) {
    Server server;
    TestClient client(server.port());
    client.send("GET /test/echo?v=q HTTP/1.1\r\nHost: t\r\n" + field + "\r\n\r\n" + body +
                getRequest("/test/echo?v=r"));
    const auto first = client.read();
    ASSERT_TRUE(first) << field;
    EXPECT_NE(first->body().find("\"q\""), std::string::npos) << field;
    // Arrives only if the server found the exact end of the body; one byte off, and the next
    // request line would not parse.
    const auto second = client.read();
    ASSERT_TRUE(second) << field;
    EXPECT_NE(second->body().find("\"r\""), std::string::npos) << field;
  }
}

// A coding the frame does not read hides where the body ends; the request
// behind it must not be answered.
TEST(HttpServer, TransferCodingsOtherThanChunkedAreRefusedAndClosed) {
  const std::string hidden = getRequest("/test/echo?v=hidden");
  // Combinations that contain chunked are refused as well, whichever place it has in the list;
  // only chunked on its own is read.
  for (const std::string coding :
       {"gzip", "chunked, gzip", "gzip, chunked", "x-unknown", "chunked, chunked", "identity"}) {
    Server server;
    TestClient client(server.port());
    client.send("GET /test/echo?v=outer HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: " + coding +
                "\r\n\r\n" + hidden);
    const auto reply = client.read();
    ASSERT_TRUE(reply) << coding;
    EXPECT_EQ(reply->result_int(), 400u) << coding;
    // Fails if the hidden request is answered, because that reply would arrive as data instead of
    // the end of the stream.
    EXPECT_TRUE(client.closedByServer()) << coding;
  }
}

TEST(HttpServer, MalformedRequestIsABadRequest) {
  Server server;
  TestClient client(server.port());
  // Method and path are those of a real route, so the answer does not come from the route lookup.
  client.send("GET /test/echo HTTP/9.9\r\n\r\n");
  const auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 400u);
  EXPECT_TRUE(client.closedByServer());
}

TEST(HttpServer, IdleConnectionIsClosed) {
  HttpLimits limits;
  // Only the idle limit is lowered. The first request is answered in full, and the silence after
  // it is what ends the connection.
  limits.idleTimeout = std::chrono::milliseconds(50);
  Server server("prod", limits);
  TestClient client(server.port());
  ASSERT_TRUE(client.get("/test/echo?v=1"));
  EXPECT_TRUE(client.closedByServer());
}

TEST(HttpServer, TricklingRequestIsCutOff) {
  HttpLimits limits;
  limits.requestTimeout = std::chrono::milliseconds(50);
  Server server("prod", limits);
  TestClient client(server.port());
  client.send("GET /test/echo?v=1 HTTP/1.1\r\n");  // and nothing more
  // The head has no blank line, so the request never completes. The cut comes without a reply: a
  // single byte from the server would make closedByServer() false.
  EXPECT_TRUE(client.closedByServer());
  TestClient other(server.port());
  EXPECT_TRUE(other.get("/test/echo?v=2"));
}

TEST(HttpServer, CrashingHandlerIsRecovered) {
  Server server;
  LogCapture log;
  TestClient client(server.port());
  // The query is there to be left out: the log line checked below must end with the path, so
  // parameters do not get into the log.
  const auto reply = client.get("/test/crash?secret=1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 500u);
  // In "prod" mode the reply says nothing of the failure; the details go to the log only.
  EXPECT_EQ(reply->body(), "");
  EXPECT_EQ((*reply)[test::http::field::content_length], "0");

  const auto lines = linesFrom(log.lines(), "the request url is ");
  // At least three lines: the url, the error and one or more stack frames. The check comes first
  // because lines[0] and lines[1] are indexed below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find("[C]"), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with("  the request url is /test/crash")) << lines[0];
  EXPECT_NE(lines[1].find("[C]"), std::string::npos);
  // The text is what the standard library's vector::at puts into its exception, so the log must
  // carry the exception's own message.
  EXPECT_NE(lines[1].find("  Handler crashed with error vector::_M_range_check"), std::string::npos)
      << lines[1];
  // The frames are those of the throw: the test function that failed is among them.
  EXPECT_TRUE(anyLineHas(lines, "/tests/api/http/server_test.cpp:"));

  // The service goes on, on this connection and on others.
  const auto next = client.get("/test/echo?v=again");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->result_int(), 200u);
  TestClient other(server.port());
  EXPECT_TRUE(other.get("/test/echo?v=other"));
}

TEST(HttpServer, HandlerWithoutReplyIsRecovered) {
  Server server;
  LogCapture log;
  TestClient client(server.port());
  const auto reply = client.get("/test/silent");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 500u);
  EXPECT_TRUE(anyLineHas(log.lines(), "Handler crashed with error handler silent gave no reply"));
}

TEST(HttpServer, DevModeIndentsAndShowsAnErrorPage) {
  // The run mode changes two things here: the JSON is indented by two spaces, and a crash gives an
  // HTML page where "prod" gives an empty body.
  Server server("dev");
  TestClient client(server.port());
  const auto reply = client.get("/test/echo?v=x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body(), "{\n  \"errCode\": 0,\n  \"msg\": \"操作成功\",\n  \"data\": \"x\"\n}");
  const auto crashed = client.get("/test/crash");
  ASSERT_TRUE(crashed);
  EXPECT_EQ(crashed->result_int(), 500u);
  EXPECT_EQ((*crashed)[test::http::field::content_type], "text/html; charset=utf-8");
  EXPECT_NE(crashed->body().find("500 Internal Server Error"), std::string::npos);
}

namespace drain_test {

// Shared by the drain tests and not reset between them, so a test compares it with an earlier
// reading, not with a fixed number. It is atomic because server threads raise it while the test
// thread reads it.
std::atomic<int> slowStarted{0};

// Until `count` slow requests have started, at most 10 s.
bool slowRequestsStarted(int count) {
  for (int i = 0; i < 1000 && slowStarted.load() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Read once more, so that a request that started during the last sleep still counts.
  return slowStarted.load() >= count;
}

// Answers after 300 ms, without holding its thread.
boost::asio::awaitable<void> slow(ControllerContext& context) {
  // Counted before the wait, so a raised count means that the handler has begun and has about 300
  // ms to go. `context` is used again after the wait, so the caller must keep it alive until the
  // coroutine ends.
  ++slowStarted;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(std::chrono::milliseconds(300));
  co_await timer.async_wait(boost::asio::use_awaitable);
  Controller controller(context);
  TxObjectResponse(controller, controller.getString("v"));
}

// A server of the slow route, and the drain run beside a test.
struct SlowServer {
  SlowServer() {
    EXPECT_TRUE(router.add("/test/slow", "GET:slow", slow));
    EXPECT_TRUE(server.start());
  }
  std::uint16_t port() const { return server.port(); }
  // Sends `request` on `client` and waits until the handler is at work.
  [[nodiscard]] bool sendAtWork(TestClient& client, const std::string& request) {
    // Read before sending. Taken afterwards, it could already include this request, and the wait
    // would be for one more that does not come. With 3 started before, it waits for 4, so of two
    // pipelined requests only the first is waited for.
    const int before = slowStarted.load();
    client.send(request);
    return slowRequestsStarted(before + 1);
  }
  std::future<DrainOutcome> drainBeside() {
    // drain() blocks, so it gets a thread of its own at once. The future's destructor waits for
    // that thread, so the future must be destroyed before this object, as it is when declared
    // after it in a test.
    return std::async(std::launch::async,
                      [this] { return server.drain(std::chrono::seconds(10)); });
  }

  Router router;  // before the server, which serves it
  HttpServer server{router, HttpServerOptions{"127.0.0.1", 0, 2, "prod", {}}};
};

// The drain: requests already read (pipelined ones included) get their
// replies, the last with "Connection: close"; idle connections close at
// once; the listener refuses new connections while the drain waits.
TEST(HttpServerDrain, AnswersWhatWasReadClosesIdleConnectionsAndRefusesNewOnes) {
  SlowServer slowServer;
  TestClient idle(slowServer.port());
  // A full exchange first, so that the server has certainly accepted this connection and has it
  // idle when the drain begins.
  ASSERT_TRUE(idle.get("/test/slow?v=warm"));
  TestClient busy(slowServer.port());
  // The first at work: both of busy's are read.
  ASSERT_TRUE(
      slowServer.sendAtWork(busy, getRequest("/test/slow?v=1") + getRequest("/test/slow?v=2")));

  auto drained = slowServer.drainBeside();
  EXPECT_TRUE(idle.closedByServer());
  const auto first = busy.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body(), R"({"errCode":0,"msg":"操作成功","data":"1"})");
  EXPECT_TRUE(first->keep_alive());  // the second is answered on it
  const auto second = busy.read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body(), R"({"errCode":0,"msg":"操作成功","data":"2"})");
  EXPECT_FALSE(second->keep_alive());
  EXPECT_TRUE(busy.closedByServer());
  const DrainOutcome outcome = drained.get();
  EXPECT_TRUE(outcome.complete);
  EXPECT_EQ(outcome.requestsCut, 0u);
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket late(context);
  boost::system::error_code refused;
  // A bare socket, because the TestClient constructor throws when it cannot connect. The drain is
  // over but the server object still exists, so the refusal comes from the drain and not from the
  // destructor.
  late.connect({boost::asio::ip::make_address("127.0.0.1"), slowServer.port()}, refused);
  EXPECT_EQ(refused, boost::asio::error::connection_refused);
}

// The second request reached the socket while the first was at work, and
// was not read yet when the drain began: it is answered too.
TEST(HttpServerDrain, AnswersARequestThatCameWhileTheOneBeforeWasAtWork) {
  SlowServer slowServer;
  TestClient busy(slowServer.port());
  ASSERT_TRUE(slowServer.sendAtWork(busy, getRequest("/test/slow?v=1")));
  busy.send(getRequest("/test/slow?v=2"));
  // The handler's counter cannot help here, as the second request does not start until the first
  // is answered. The pause must stay well below the first one's 300 ms, or the drain would begin
  // too late for this case.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // at the server by now
  auto drained = slowServer.drainBeside();
  const auto first = busy.read();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->keep_alive()) << "closed with a request waiting behind it";
  const auto second = busy.read();
  ASSERT_TRUE(second) << "the waiting request was dropped";
  EXPECT_EQ(second->body(), R"({"errCode":0,"msg":"操作成功","data":"2"})");
  EXPECT_FALSE(second->keep_alive());
  EXPECT_TRUE(drained.get().complete);
}

TEST(HttpServerDrain, PastTheLimitCountsTheRequestsCut) {
  SlowServer slowServer;
  TestClient busy(slowServer.port());
  ASSERT_TRUE(slowServer.sendAtWork(busy, getRequest("/test/slow?v=1")));
  // The limit runs out while the handler still has most of its 300 ms to go, so exactly the one
  // request at work is counted.
  const DrainOutcome outcome = slowServer.server.drain(std::chrono::milliseconds(50));
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.requestsCut, 1u);
}

}  // namespace drain_test

}  // namespace
}  // namespace qel::api

namespace qel::api {
namespace {

// A caller's own id comes back; anything else is replaced by a fresh one.
TEST(RequestId, KeepsAnIdOfVisibleAsciiUpTo128CharactersAndReplacesAnyOther) {
  const std::string longest(kMaxRequestIdLength, 'a');
  // "!" and "~" are the first and last visible ASCII characters, and `longest` has exactly the
  // greatest length allowed, so the limits themselves are kept.
  for (const std::string& kept : {std::string("abc-123"), std::string("!~"), longest})
    EXPECT_EQ(requestIdFor(kept), kept);
  // Each breaks one rule: empty, one character too long, a space, a tab, bytes above ASCII, a NUL.
  // The last needs its length of 5 given, or the string would end at the NUL as "nul", a valid id.
  for (const std::string& replaced :
       {std::string(), longest + "a", std::string("two words"), std::string("tab\there"),
        std::string("caf\xc3\xa9"), std::string("nul\0x", 5)}) {
    const std::string fresh = requestIdFor(replaced);
    EXPECT_NE(fresh, replaced);
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(fresh.find_first_not_of("0123456789abcdef"), std::string::npos) << fresh;
  }
  // The same input twice gives two ids, so a fresh id is neither constant nor derived from what
  // the caller sent.
  EXPECT_NE(requestIdFor(""), requestIdFor(""));
}

TEST(RequestId, EveryReplyCarriesOne) {
  Server server;
  TestClient client(server.port());
  client.send("GET /test/echo?v=1 HTTP/1.1\r\nHost: t\r\nX-Request-Id: trace-42\r\n\r\n");
  auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[kRequestIdField], "trace-42");
  client.send("GET /nowhere HTTP/1.1\r\nHost: t\r\nX-Request-Id: bad id\r\n\r\n");
  reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 404u);
  // "bad id" has a space and is replaced. Its own length is 6, so a size of 32 shows a fresh id,
  // and on a 404 that no handler produced.
  EXPECT_EQ((*reply)[kRequestIdField].size(), 32u);
  // A refused request gets one too, before the connection closes.
  client.send(
      "GET /test/echo HTTP/1.1\r\nHost: t\r\nX-Request-Id: r-7\r\nContent-Length: 100000\r\n\r\n" +
      std::string(100000, 'b'));
  reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 413u);
  // (Refused while its head is read, the request may not have its own id read yet.)
  EXPECT_FALSE((*reply)[kRequestIdField].empty());
}

}  // namespace
}  // namespace qel::api
