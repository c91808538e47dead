// The HTTP/2 node client against the development node (a grpc++ server):
// every rpc the service calls, the node's faults and GOAWAY at a shutdown
// (TLS: tls_test.cpp). Where the gRPC client makes the same call, both
// must read the same.
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "support/blocking_rpcs.hpp"

#include <future>
#include <thread>

#include "devnode/fault_injector.hpp"
#include "devnode/fault_rule.hpp"
#include "devnode/server.hpp"
#include "devnode_fixture.hpp"
#include "node/channel.hpp"
#include "node/h2_transport.hpp"
#include "node/qel_client.hpp"

namespace qel::devnode {
namespace {

using namespace std::chrono_literals;
using node::QelClient;

// Short backoffs keep the reconnect within the polling time of the GOAWAY test; the longest pause
// between attempts is set to 100 ms.
node::H2Options quickOptions() {
  node::H2Options options;
  options.initialReconnectBackoff = 50ms;
  options.maxReconnectBackoff = 100ms;
  return options;
}

std::shared_ptr<node::H2Transport> h2Transport(const std::string& endpoint,
                                               node::H2Options options = quickOptions()) {
  // The single endpoint fills every part of the target, so PickFirst has one address to choose.
  node::NodeTarget target{endpoint, {endpoint}, {endpoint}};
  return node::H2Transport::make(target, node::NodeBalancing::PickFirst, std::move(options))
      .value();
}

// What a call gave: the reply's bytes or the error text.
template <class Reply>
std::string outcome(const Result<Reply>& result) {
  // The "ok " prefix keeps a reply apart from an error: an empty reply reads "ok ", not an empty
  // text. Comparing serialized bytes covers the fields of a reply without naming them.
  return result.ok() ? "ok " + result->SerializeAsString() : result.error().text();
}

// Both clients talk to one server with one chain and one injector, so a difference between their
// outcomes comes from the client and not from the node's state.
class H2DevNode : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Server::start("127.0.0.1", 0, *chain_.backend, &faults_);
    ASSERT_TRUE(started.ok()) << started.error().text();
    server_ = std::move(started).value();
    h2_ = std::make_unique<QelClient>(h2Transport(server_->endpoint()));
    grpc_ = std::make_unique<QelClient>(node::makeChannel(server_->endpoint()));
  }

  testing::Chain chain_;
  FaultInjector faults_{"h2 interop"};
  // The clients are declared after the server and go before it, and the server goes before the
  // injector and chain it uses.
  std::unique_ptr<Server> server_;
  std::unique_ptr<QelClient> h2_;
  std::unique_ptr<QelClient> grpc_;
};

TEST_F(H2DevNode, TheWalletsRpcsReadTheSameThroughBothClients) {
  const std::string sender = testing::text(chain_.key(0));
  message::req_getAvailableBalance balance;
  balance.set_address(sender);
  message::req_nonce nonce;
  nonce.set_address(sender);
  message::req_call_contract call;
  // The call data is a 4-byte selector and one 32-byte argument: 12 zero bytes, then the 20-byte
  // account. substr(2) cuts the account's own "0x", which would otherwise land in the middle of
  // the hex.
  call.set_inputcode("0x70a08231000000000000000000000000" +
                     testing::hexText(chain_.key(0).account).substr(2));
  call.set_origin(sender);
  call.set_contractaddress(testing::hexText(chain_.token()));
  message::req_block_by_number block;
  block.set_height(0);
  message::req_tx_by_hash unknown;
  unknown.set_hash("0x00");

  EXPECT_EQ(outcome(qel::test::blocking::GetMaxBlockHeight(*h2_, {})),
            outcome(qel::test::blocking::GetMaxBlockHeight(*grpc_, {})));
  EXPECT_EQ(outcome(qel::test::blocking::GetAvailableBalance(*h2_, balance)),
            outcome(qel::test::blocking::GetAvailableBalance(*grpc_, balance)));
  EXPECT_EQ(outcome(qel::test::blocking::GetAddressNonceAt(*h2_, nonce)),
            outcome(qel::test::blocking::GetAddressNonceAt(*grpc_, nonce)));
  EXPECT_EQ(outcome(qel::test::blocking::CallSmartContract(*h2_, call)),
            outcome(qel::test::blocking::CallSmartContract(*grpc_, call)));
  EXPECT_EQ(outcome(qel::test::blocking::GetBlockByNum(*h2_, block)),
            outcome(qel::test::blocking::GetBlockByNum(*grpc_, block)));
  EXPECT_EQ(outcome(qel::test::blocking::GetTxByHash(*h2_, unknown)),
            outcome(qel::test::blocking::GetTxByHash(*grpc_, unknown)));

  // A transfer the node refuses (a nonce from the future), then one it takes.
  const auto refused = testing::nativeRequest(chain_.key(0), chain_.key(1), 1000, 7);
  EXPECT_EQ(outcome(qel::test::blocking::SendTransaction(*h2_, refused)),
            outcome(qel::test::blocking::SendTransaction(*grpc_, refused)));
  // An accepted transfer uses up its nonce, so a second send could not read the same. Only one
  // client sends it, and both then look it up by the hash in the reply.
  auto sent = qel::test::blocking::SendTransaction(
      *h2_, testing::nativeRequest(chain_.key(0), chain_.key(1), 1000, 0));
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  message::req_tx_by_hash byHash;
  byHash.set_hash(sent->hash());
  EXPECT_EQ(outcome(qel::test::blocking::GetTxByHash(*h2_, byHash)),
            outcome(qel::test::blocking::GetTxByHash(*grpc_, byHash)));

  const auto badToken = testing::tokenRequest(testing::hexText(chain_.key(0).account), "0x00");
  EXPECT_EQ(outcome(qel::test::blocking::SendEthSignedRawTransaction(*h2_, badToken)),
            outcome(qel::test::blocking::SendEthSignedRawTransaction(*grpc_, badToken)));
  const auto token = testing::tokenRequest(
      testing::hexText(chain_.key(0).account),
      testing::tokenTransaction(chain_.key(0), chain_.token(), chain_.key(1).account,
                                testing::tokens(1), 1));
  // Sent once for the same reason, so the check is only that the node takes it.
  auto tokenSent = qel::test::blocking::SendEthSignedRawTransaction(*h2_, token);
  EXPECT_TRUE(tokenSent.ok()) << tokenSent.error().text();
}

TEST_F(H2DevNode, TheNodesFaultsReadTheSameThroughBothClients) {
  // The messages try what a status text must survive on the wire: a colon and "<", then non-ASCII
  // characters and a bare percent sign, which gRPC percent-encodes in its header. A drop carries
  // no status from the node, so each client has to make its own error from the reset, and the two
  // must agree.
  const std::vector<std::string> rules = {
      "GetMaxBlockHeight:fail=UNAVAILABLE",
      "GetMaxBlockHeight:fail=FailedPrecondition,message=nonce too low: 3 < 4",
      "GetMaxBlockHeight:fail=16,message=节点 拒绝 100%",
      "GetMaxBlockHeight:drop",
  };
  for (const std::string& rule : rules) {
    SCOPED_TRACE(rule);
    // No rule has every or probability, so both calls below meet the fault.
    faults_.set(parseFaultRule(rule).value());
    auto viaGrpc = qel::test::blocking::GetMaxBlockHeight(*grpc_, {});
    auto viaH2 = qel::test::blocking::GetMaxBlockHeight(*h2_, {});
    ASSERT_FALSE(viaH2.ok());
    EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text());
  }
  // A late answer meets the call's deadline.
  faults_.set(parseFaultRule("GetMaxBlockHeight:delay=400").value());
  node::ClientSettings quick;
  // The answer comes after 400 ms and the deadline is 50 ms, so both calls end on the client's
  // side. Settings belong to a client, hence the two new ones.
  quick.callDeadline = 50ms;
  QelClient grpcQuick(node::makeChannel(server_->endpoint()), quick);
  QelClient h2Quick(h2Transport(server_->endpoint()), quick);
  auto viaGrpc = qel::test::blocking::GetMaxBlockHeight(grpcQuick, {});
  auto viaH2 = qel::test::blocking::GetMaxBlockHeight(h2Quick, {});
  ASSERT_FALSE(viaH2.ok());
  EXPECT_EQ(viaH2.error().text(), viaGrpc.error().text());
}

// A node that shuts down sends GOAWAY: the call it already took finishes
// with the node's own answer (the dev node lets a held call go with one),
// later ones fail, and once a node listens there again calls go through.
TEST_F(H2DevNode, GoawayLetsTheCallUnderWayFinishAndTheClientReconnects) {
  // Opens the connection before the fault is set, so the delayed call runs on one that is already
  // up.
  ASSERT_TRUE(qel::test::blocking::GetMaxBlockHeight(*h2_, {}).ok());
  faults_.set(parseFaultRule("GetMaxBlockHeight:delay=500").value());
  auto underWay = std::async(std::launch::async,
                             [&] { return qel::test::blocking::GetMaxBlockHeight(*h2_, {}); });
  // Gives the call time to reach the node, yet stays well below its 500 ms delay, so the shutdown
  // finds it still waiting.
  std::this_thread::sleep_for(150ms);
  // Read now, because the server is gone when the port is needed for the restart.
  const std::uint16_t port = server_->port();
  server_->shutdown(3000ms);
  auto finished = underWay.get();
  ASSERT_FALSE(finished.ok());
  // This text comes from the node, not from the client: the call ended with an answer over the
  // closing connection and was not cut off.
  EXPECT_EQ(finished.error().text(),
            "rpc error: code = Unavailable desc = the development node is stopping");
  server_.reset();
  auto down = qel::test::blocking::GetMaxBlockHeight(*h2_, {});
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(down.error().text().starts_with("rpc error: code = Unavailable desc = "))
      << down.error().text();

  // Without this the 500 ms delay would meet each attempt below.
  ASSERT_TRUE(faults_.clear().ok());
  // It must be the same port, as h2_ keeps the endpoint it was made with.
  auto again = Server::start("127.0.0.1", port, *chain_.backend, &faults_);
  ASSERT_TRUE(again.ok()) << again.error().text();
  server_ = std::move(again).value();
  // Early calls may still fail while the client waits out its backoff. The first success ends the
  // test; the pauses alone allow 200 times 20 ms, about 4 s.
  for (int i = 0; i < 200; ++i) {
    if (qel::test::blocking::GetMaxBlockHeight(*h2_, {}).ok()) return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the client did not reconnect";
}

}  // namespace
}  // namespace qel::devnode
