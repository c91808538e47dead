// The Ethereum JSON-RPC port over HTTP: answers with status 200 (errors
// included), bodies over the bound, other methods and broken requests get
// a JSON-RPC error, and the port goes on serving after each.
#include "devnode/eth_rpc_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "devnode_fixture.hpp"

namespace qel::devnode {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Runs a real server on a port of its own for each test. The fields build on each other in order:
// the rpc object reads the chain's ledger and the server answers through the rpc object, so the
// server is the last declared and the first destroyed.
class EthRpcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, and post() asks the server which one it got.
    auto started = EthRpcServer::start(0, rpc_);
    ASSERT_TRUE(started.ok()) << started.error().text();
    server_ = std::move(*started);
  }

  // One request on a connection of its own; the raw text when given.
  http::response<http::string_body> post(std::string body, http::verb verb = http::verb::post,
                                         std::string raw = {}) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), server_->port()});
    // Raw text skips the library's request writer, which is needed for requests it would not write
    // itself, such as one with "Content-Length: x".
    if (raw.empty()) {
      http::request<http::string_body> request(verb, "/", 11);
      request.set(http::field::host, "127.0.0.1");
      request.set(http::field::content_type, "application/json");
      request.body() = std::move(body);
      // Sets the Content-Length from the body, so it must come after the body is filled in.
      request.prepare_payload();
      http::write(socket, request);
    } else {
      asio::write(socket, asio::buffer(raw));
    }
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Blocks until a whole response has been read. An error on the way throws, which fails the
    // test.
    http::read(socket, buffer, response);
    return response;
  }
  // Asks for the chain id on a new connection, where 0x9ff is 2559. Called after each refusal, it
  // shows that a bad request ends at most its own connection and not the listener.
  void stillServing() {
    const auto reply = post(R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId"})");
    EXPECT_EQ(reply.result_int(), 200u);
    EXPECT_EQ(reply.body(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"0x9ff\"}\n");
  }

  testing::Chain chain_;
  EthRpc rpc_{*chain_.ledger, "test"};
  std::unique_ptr<EthRpcServer> server_;
};

TEST_F(EthRpcServerTest, EveryRefusalIsAJsonRpcErrorAndThePortGoesOn) {
  // The request is kept as a function and not as a ready response, so that it is sent inside the
  // loop, after the check that followed the case before it.
  struct Case {
    std::string name;
    std::function<http::response<http::string_body>()> send;
    unsigned status;
    std::string body;
  };
  // In the oversized case the blanks alone fill the bound and the two brackets go over it. The
  // text would be a valid empty array in JSON, so only its size can be the reason for the refusal.
  const std::vector<Case> cases = {
      {"malformed JSON", [&] { return post("{\"jsonrpc\":"); }, 200,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: )"},
      {"unknown method", [&] { return post(R"({"jsonrpc":"2.0","id":"x","method":"eth_x"})"); },
       200,
       R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"method not found: eth_x"}})"},
      {"wrong params",
       [&] { return post(R"({"jsonrpc":"2.0","id":2,"method":"eth_getBalance","params":[1]})"); },
       200,
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"invalid params: param 0:)"},
      {"oversized body", [&] { return post("[" + std::string(kMaxEthRpcBody, ' ') + "]"); }, 413,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: body larger than 262144 bytes"}})"},
      {"GET", [&] { return post("", http::verb::get); }, 405,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: use HTTP POST"}})"},
      {"broken HTTP",
       [&] { return post("", http::verb::post, "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n"); },
       400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: )"},
  };
  for (const auto& c : cases) {
    const auto reply = c.send();
    EXPECT_EQ(reply.result_int(), c.status) << c.name;
    EXPECT_EQ(reply[http::field::content_type], "application/json") << c.name;
    // Only the start is compared, because in some cases the parser's own wording follows.
    EXPECT_TRUE(reply.body().starts_with(c.body)) << c.name << ": " << reply.body();
    stillServing();
  }
}

// A request without an id is a notification and gets no reply. When a batch holds nothing else,
// the HTTP answer is still a 200, with only the closing line feed as its body.
TEST_F(EthRpcServerTest, ABatchOfNotificationsGetsAnEmptyAnswer) {
  const auto reply = post(R"([{"jsonrpc":"2.0","method":"eth_chainId"}])");
  EXPECT_EQ(reply.result_int(), 200u);
  EXPECT_EQ(reply.body(), "\n");
  stillServing();
}

}  // namespace
}  // namespace qel::devnode
