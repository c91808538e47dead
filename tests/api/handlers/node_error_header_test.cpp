// The Qel-Node-Error header: on every route, a reply whose node call failed
// names the call's status code; a reply whose calls all succeeded (or made
// none) carries no such header, whatever its envelope says. The body stays
// as it is. It is what tells "balance 0" from "node down".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/handlers/node_error.hpp"
#include "api/handlers/route_table.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "api/metrics/process.hpp"
#include "api/metrics/requests.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet_test {
namespace {

using Handlers = std::function<void(qel::test::FakeNode&)>;

// One route with parameters good enough for its handler to get as far as calling the node. Both
// table tests depend on that: a request refused earlier would make no call, and so could neither
// name a failed call nor prove that a good one leaves the header out.
struct RouteCase {
  std::string target;
  Handlers succeed;  // the node's answers that make the route's calls succeed
};

// The native routes take addresses with the Qel0 prefix; the token routes below put 0x before the
// same hex digits.
const std::string kQelFrom = "Qel0" + std::string(kSecpAddress);
const std::string kQelTo = "Qel0" + std::string(kOtherAddress);

// A new route belongs in this table, with the node answer its handler needs; the two loops below
// then cover it.
std::vector<RouteCase> routeCases() {
  return {
      {"/api/GetBalance?address=" + kQelFrom,
       [](auto& node) {
         // The lambda's parameter is auto, so the type of node is not known when this is parsed;
         // without the word template, the < after on would be read as less-than. A default-built
         // message is enough, since the call then ends with OK.
         node.template on<rpc::GetAvailableBalance>(
             [](const auto&) { return message::res_getAvailableBalance(); });
       }},
      {"/api/GetTokenBalance?address=0x" + std::string(kSecpAddress) + "&contract=0x" +
           std::string(kTokenContract) + "&dec=18",
       [](auto& node) {
         node.template on<rpc::CallSmartContract>([](const auto&) {
           message::res_call_contract reply;
           reply.set_result("0");
           return reply;
         });
       }},
      {"/api/GetNonce?address=" + kQelFrom,
       [](auto& node) {
         node.template on<rpc::GetAddressNonceAt>(
             [](const auto&) { return message::respose_nonce(); });
       }},
      {"/api/GetMaxBlock",
       [](auto& node) {
         node.template on<rpc::GetMaxBlockHeight>(
             [](const auto&) { return message::res_max_blockHeight(); });
       }},
      {"/api/SendTransactionQel?fromAddr=" + kQelFrom + "&toAddr=" + kQelTo +
           "&pri=" + std::string(kSecpKey) + "&amount=1&nonce=0",
       [](auto& node) {
         node.template on<rpc::SendTransaction>([](const auto&) {
           message::res_transaction reply;
           reply.set_hash("ab");
           return reply;
         });
       }},
      {"/api/SendTransactionToken?fromAddr=0x" + std::string(kSecpAddress) + "&toAddr=0x" +
           std::string(kOtherAddress) + "&pri=" + std::string(kSecpKey) + "&amount=1&contract=0x" +
           std::string(kTokenContract) + "&nonce=0&dec=18",
       [](auto& node) {
         node.template on<rpc::SendEthSignedRawTransaction>([](const auto&) {
           message::res_eth_sign_transaction reply;
           reply.set_hash("ab");
           return reply;
         });
       }},
      // The node answers, with bytes that do not decode: a failure envelope
      // without the header.
      {"/api/GetTxByBlock?blockNum=1",
       [](auto& node) {
         node.template on<rpc::GetBlockByNum>([](const auto&) { return message::resp_block(); });
       }},
      {"/api/GetTxByHash?hash=ab",
       [](auto& node) {
         node.template on<rpc::GetTxByHash>([](const auto&) { return message::resp_tx_by_hash(); });
       }},
  };
}

TEST(NodeErrorHeader, EveryRouteNamesTheFailedCallsCodeAndKeepsItsBody) {
  for (const RouteCase& c : routeCases()) {
    // A fresh server for each route, so no handler or recorded call carries over from the case
    // before.
    WalletServer server;  // no handlers: every call fails with UNIMPLEMENTED
    const auto reply = server.reply(c.target);
    EXPECT_EQ(reply[kNodeErrorField], "UNIMPLEMENTED") << c.target;
    // Only the start of the body is compared, because errCode differs between routes when the node
    // fails: the queries still say 0.
    EXPECT_TRUE(reply.body().starts_with("{\"errCode\":")) << c.target;
  }
}

TEST(NodeErrorHeader, NoHeaderWhenTheNodeAnswered) {
  for (const RouteCase& c : routeCases()) {
    WalletServer server;
    // Installed before the request is sent, so the call that the handler makes finds its answer.
    c.succeed(server.node);
    const auto reply = server.reply(c.target);
    EXPECT_EQ(reply.count(kNodeErrorField), 0u) << c.target << " " << reply[kNodeErrorField];
    // Keeps the check above from passing for the wrong reason: a request turned away before its
    // node call would have no header either.
    EXPECT_FALSE(server.node.calls().empty()) << c.target;
  }
}

// The four queries answer zero values with errCode 0 when the node fails:
// only the header tells the two apart.
TEST(NodeErrorHeader, TellsAZeroBalanceFromANodeThatIsDown) {
  WalletServer server;
  // The return type is spelled out because the lambda returns a grpc::Status where the other
  // handlers return a message; Reply stands for either.
  server.node.on<rpc::GetAvailableBalance>(
      [](const auto&) -> qel::test::FakeNode::Reply<rpc::GetAvailableBalance> {
        return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "slow");
      });
  const auto down = server.reply("/api/GetBalance?address=" + kQelFrom);
  EXPECT_EQ(down.body(), okBody("\"0\""));
  EXPECT_EQ(down[kNodeErrorField], "DEADLINE_EXCEEDED");
  // Takes the place of the failing handler on the same server, so the two replies differ only in
  // how the node call ended.
  server.node.on<rpc::GetAvailableBalance>(
      [](const auto&) { return message::res_getAvailableBalance(); });
  // A default-built reply holds a balance of 0, so this body equals the one from the failed call
  // and just the header is gone.
  const auto zero = server.reply("/api/GetBalance?address=" + kQelFrom);
  EXPECT_EQ(zero.body(), okBody("\"0\""));
  EXPECT_EQ(zero.count(kNodeErrorField), 0u);
}

// A transfer refused before anything is sent made no node call.
TEST(NodeErrorHeader, NoHeaderWhenNoCallWasMade) {
  WalletServer server;
  // The amount abc is not a number, so the transfer stops before the node is called. The envelope
  // says 1001 with no header: a failure envelope alone does not mean that the node failed.
  const auto reply =
      server.reply("/api/SendTransactionQel?fromAddr=" + kQelFrom + "&toAddr=" + kQelTo +
                   "&pri=" + std::string(kSecpKey) + "&amount=abc&nonce=0");
  EXPECT_TRUE(reply.body().starts_with("{\"errCode\":1001,")) << reply.body();
  EXPECT_EQ(reply.count(kNodeErrorField), 0u);
  EXPECT_TRUE(server.node.calls().empty());
}

// From the handler through the frame to the metrics: the reply that names
// the failed call in its header is counted under that code, and the reply
// of a call that succeeded is not.
TEST(NodeErrorHeader, TheWatchedRoutersMetricsCountWhatTheHeaderNames) {
  // The parts are put together by hand here because the test needs the router itself. They are
  // declared so that the server, built last, is destroyed first, before the router, client and
  // node it works through.
  setUpMainnet();
  qel::test::FakeNode node;
  node.on<rpc::GetAddressNonceAt>([](const auto&) { return message::respose_nonce(); });
  node.on<rpc::GetMaxBlockHeight>(
      [](const auto&) -> qel::test::FakeNode::Reply<rpc::GetMaxBlockHeight> {
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
      });
  const node::QelClient client(node::makeChannel(node.target()));
  Router router;
  ASSERT_TRUE(registerRoutes(router, client));
  // Done before the server starts, so the first request below is already counted.
  metrics::watchRouter(router);
  // Port 0 lets the system pick a free port; server.port() then tells which one to connect to.
  HttpServer server(router, HttpServerOptions{"127.0.0.1", 0, 1, "prod", {}});
  ASSERT_TRUE(server.start());

  test::TestClient http(server.port());
  // Two failing requests, so that the count expected below is 2 and not merely present. The body
  // gives height 0 as if all were well.
  for (int i = 0; i < 2; ++i) {
    const auto failed = http.get("/api/GetMaxBlock");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->body(), okBody("0"));
    EXPECT_EQ((*failed)[kNodeErrorField], "UNAVAILABLE");
  }
  const auto answered = http.get("/api/GetNonce?address=" + kQelFrom);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->count(kNodeErrorField), 0u);

  // The call takes neither router nor server: it reads shared state that watchRouter feeds, so the
  // counts are not tied to this test's own objects.
  const std::string text = metrics::exposition();
  // The newline is part of the searched text; without it a count such as 20 would match too.
  EXPECT_NE(text.find("qel_http_node_error_replies_total{route=\"/api/GetMaxBlock\",code="
                      "\"UNAVAILABLE\",kind=\"unavailable\"} 2\n"),
            std::string::npos)
      << text;
  // The text stops after the route label, so a line with whatever code would be found: a route
  // whose calls succeeded must have no line at all, not one with 0.
  EXPECT_EQ(text.find("qel_http_node_error_replies_total{route=\"/api/GetNonce\""),
            std::string::npos)
      << text;
}

TEST(NodeErrorHeader, MetricsCountTheRepliesByRouteAndCode) {
  // Counts directly, without a server. The routes are named up front and the replies recorded by
  // hand.
  metrics::RequestMetrics counted({"/api/GetBalance", "/api/GetNonce"});
  // Status 200 and Success go together with a failed call here, as in a query that answers zero:
  // the code is counted whatever the outcome says.
  counted.record("/api/GetBalance", 200, ReplyOutcome::Success, {}, "UNAVAILABLE");
  counted.record("/api/GetBalance", 200, ReplyOutcome::Success, {}, "UNAVAILABLE");
  counted.record("/api/GetBalance", 200, ReplyOutcome::Success, {}, "DEADLINE_EXCEEDED");
  // Leaving out the last argument stands for a reply with no failed node call.
  counted.record("/api/GetNonce", 200, ReplyOutcome::Success, {});
  counted.record("/api/GetBalance", 200, ReplyOutcome::Success, {}, "INVALID_ARGUMENT");
  EXPECT_EQ(counted.nodeErrors("/api/GetBalance", "UNAVAILABLE"), 2u);
  EXPECT_EQ(counted.nodeErrors("/api/GetBalance", "DEADLINE_EXCEEDED"), 1u);
  // A route and code never recorded together read as 0.
  EXPECT_EQ(counted.nodeErrors("/api/GetNonce", "UNAVAILABLE"), 0u);
  metrics::ExpositionWriter out;
  counted.write(out);
  const std::string text = out.take();
  EXPECT_NE(text.find("qel_http_node_error_replies_total{route=\"/api/GetBalance\",code="
                      "\"UNAVAILABLE\",kind=\"unavailable\"} 2\n"),
            std::string::npos)
      << text;
  // The kind label follows from the code: INVALID_ARGUMENT is "refused" where UNAVAILABLE is
  // "unavailable", so a call the node turned down can be told from a node out of reach.
  EXPECT_NE(text.find("qel_http_node_error_replies_total{route=\"/api/GetBalance\",code="
                      "\"INVALID_ARGUMENT\",kind=\"refused\"} 1\n"),
            std::string::npos)
      << text;
  // GetNonce was named to the constructor and has a recorded reply, yet without a node error it
  // gets no line in this series.
  EXPECT_EQ(text.find("qel_http_node_error_replies_total{route=\"/api/GetNonce\""),
            std::string::npos);
}

}  // namespace
}  // namespace qel::api::wallet_test
