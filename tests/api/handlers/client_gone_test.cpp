// What becomes of a request when its client goes, or seems to, while the
// node works on it. A client that sends its request and then shuts its
// sending side still reads: it gets the true answer, never a zero made up
// from a cancelled call. A client that resets is gone: a query's or a
// lookup's node call is cancelled at once, while a transfer's runs to its
// end at the node (cancelling it would leave unknown whether the node
// applied it), and only the reply is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/handlers/route_table.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "support/fake_node.hpp"
#include "wallet/fixture.hpp"

namespace qel::api::wallet_test {
namespace {

using namespace std::chrono_literals;
using Ended = std::vector<std::pair<std::string, grpc::StatusCode>>;

// Holds the node's answers until released; counts the calls it holds.
class Hold {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, 20s, [this] { return released_; });
  }
  bool arrived(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return arrived_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool released_ = false;
};

// The service's routes on a fake node that holds every answer until
// released, with a client whose observer keeps how each node call ended.
class HeldService {
 public:
  HeldService()
      : client_(node::makeChannel(node.target()), {},
                [this](std::string_view rpc, grpc::StatusCode code) {
                  std::lock_guard lock(mutex_);
                  ended_.emplace_back(rpc, code);
                  changed_.notify_all();
                }) {
    setUpMainnet();
    node.on<rpc::GetAvailableBalance>([this](const auto&) {
      hold.wait();
      message::res_getAvailableBalance reply;
      reply.set_availablebalance(250000000000);  // 2.5 Qel
      return reply;
    });
    node.on<rpc::GetAddressNonceAt>([this](const auto&) {
      hold.wait();
      message::respose_nonce reply;
      reply.set_nonce(7);
      return reply;
    });
    node.on<rpc::GetMaxBlockHeight>([this](const auto&) {
      hold.wait();
      message::res_max_blockHeight reply;
      reply.set_max_height(12);
      return reply;
    });
    node.on<rpc::GetTxByHash>([this](const auto&) {
      hold.wait();
      return message::resp_tx_by_hash();
    });
    node.on<rpc::SendTransaction>([this](const auto&) {
      hold.wait();
      message::res_transaction reply;
      reply.set_hash("ab12");
      return reply;
    });
    node.on<rpc::SendEthSignedRawTransaction>([this](const auto&) {
      hold.wait();
      message::res_eth_sign_transaction reply;
      reply.set_hash("0xcd34");
      return reply;
    });
    EXPECT_TRUE(registerRoutes(router_, client_));
    server_ =
        std::make_unique<HttpServer>(router_, HttpServerOptions{"127.0.0.1", 0, 2, "prod", {}});
    EXPECT_TRUE(server_->start());
  }
  // The calls still held end, and the requests that made them, before the
  // service goes: a call that ends resumes its request on the server's thread.
  ~HeldService() {
    hold.release();
    ended(node.calls().size());
    const auto inFlight = router_.requestsInFlight();
    for (int i = 0; i < 1000 && inFlight->load() > 0; ++i) std::this_thread::sleep_for(10ms);
  }

  std::uint16_t port() const { return server_->port(); }

  // How the node calls have ended so far, once `count` have, at most 10 s.
  Ended ended(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return ended_.size() >= count; });
    return ended_;
  }

  qel::test::FakeNode node;
  Hold hold;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Ended ended_;
  node::QelClient client_;
  Router router_;
  std::unique_ptr<HttpServer> server_;
};

const std::string kQelFrom = "Qel0" + std::string(kSecpAddress);
const std::string kQelTo = "Qel0" + std::string(kOtherAddress);
const std::string kNativeTransfer = "/api/SendTransactionQel?fromAddr=" + kQelFrom +
                                    "&toAddr=" + kQelTo + "&pri=" + std::string(kSecpKey) +
                                    "&amount=1&nonce=0";
const std::string kTokenTransfer =
    "/api/SendTransactionToken?fromAddr=0x" + std::string(kSecpAddress) + "&toAddr=0x" +
    std::string(kOtherAddress) + "&pri=" + std::string(kSecpKey) + "&amount=1&contract=0x" +
    std::string(kTokenContract) + "&nonce=0&dec=18";

struct RouteCase {
  std::string target;
  std::string rpc;
  std::string body;  // the true answer
};

std::vector<RouteCase> answeredRoutes() {
  return {
      {"/api/GetBalance?address=" + kQelFrom, "GetAvailableBalance", okBody("\"2.5\"")},
      {"/api/GetNonce?address=" + kQelFrom, "GetAddressNonceAt", okBody("7")},
      {"/api/GetMaxBlock", "GetMaxBlockHeight", okBody("12")},
      {kNativeTransfer, "SendTransaction", okBody("\"ab12\"")},
      {kTokenTransfer, "SendEthSignedRawTransaction", okBody("\"0xcd34\"")},
  };
}

TEST(ClientGone, AClientThatShutsItsSendingSideGetsTheTrueAnswer) {
  for (const RouteCase& c : answeredRoutes()) {
    HeldService service;
    test::TestClient client(service.port());
    client.send(test::getRequest(c.target));
    client.shutSending();
    EXPECT_TRUE(service.hold.arrived(1)) << c.target;
    std::this_thread::sleep_for(100ms);  // time for the service to see the end of input
    service.hold.release();
    const auto reply = client.read();
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->result_int(), 200u) << c.target;
    EXPECT_EQ(reply->body(), c.body) << c.target;
    EXPECT_TRUE(client.closedByServer()) << c.target;
    EXPECT_EQ(service.ended(1), (Ended{{c.rpc, grpc::StatusCode::OK}})) << c.target;
  }
}

// The end of input came in the same segment as the request.
TEST(ClientGone, ARequestAndItsEndOfInputTogetherGetTheTrueAnswer) {
  HeldService service;
  service.hold.release();
  test::TestClient client(service.port());
  client.send(test::getRequest("/api/GetNonce?address=" + kQelFrom));
  client.shutSending();
  const auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body(), okBody("7"));
}

TEST(ClientGone, AClientThatResetsCancelsItsQueryOrLookup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/GetBalance?address=" + kQelFrom, "GetAvailableBalance"},
      {"/api/GetMaxBlock", "GetMaxBlockHeight"},
      {"/api/GetTxByHash?hash=ab", "GetTxByHash"},
  };
  for (const auto& [target, rpc] : cases) {
    for (const bool shutSendingFirst : {false, true}) {
      HeldService service;
      test::TestClient client(service.port());
      client.send(test::getRequest(target));
      if (shutSendingFirst) client.shutSending();
      ASSERT_TRUE(service.hold.arrived(1)) << target;
      if (shutSendingFirst) std::this_thread::sleep_for(100ms);  // the end of input seen first
      client.resetConnection();
      // Ended while the node still holds it.
      EXPECT_EQ(service.ended(1), (Ended{{rpc, grpc::StatusCode::CANCELLED}}))
          << target << (shutSendingFirst ? " (its sending side shut first)" : "");
    }
  }
}

TEST(ClientGone, ATransferRunsToItsEndAtTheNodeWhenItsClientResets) {
  for (const std::string& target : {kNativeTransfer, kTokenTransfer}) {
    HeldService service;
    test::TestClient client(service.port());
    client.send(test::getRequest(target));
    ASSERT_TRUE(service.hold.arrived(1)) << target;
    client.resetConnection();
    std::this_thread::sleep_for(200ms);  // time for the service to see the reset
    EXPECT_TRUE(service.ended(0).empty()) << target << ": the transfer's call ended early";
    service.hold.release();
    const Ended ended = service.ended(1);
    ASSERT_EQ(ended.size(), 1u) << target;
    EXPECT_EQ(ended[0].second, grpc::StatusCode::OK) << target;
    // The service serves on.
    service.node.on<rpc::GetMaxBlockHeight>([](const auto&) {
      message::res_max_blockHeight reply;
      reply.set_max_height(3);
      return reply;
    });
    test::TestClient next(service.port());
    const auto reply = next.get("/api/GetMaxBlock");
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->body(), okBody("3"));
  }
}

}  // namespace
}  // namespace qel::api::wallet_test
