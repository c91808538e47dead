// At the connection bound, a new client is served at once: the connection
// idle longest between keep-alive requests is closed to make room, or,
// with none idle, the oldest that has sent nothing yet.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "api/handlers/envelope.hpp"
#include "api/http/server.hpp"
#include "http/test_client.hpp"

namespace qel::api {
namespace {

boost::asio::awaitable<void> trivial(ControllerContext& context) {
  Controller controller(context);
  TxObjectResponse(controller, 0);
  co_return;
}

// A server with one trivial route and a bound of `connections`.
class BoundServer {
 public:
  explicit BoundServer(std::size_t connections, HttpLimits limits = {}) {
    EXPECT_TRUE(router_.add("/api/GetNonce", "GET:GetNonce", trivial));
    limits.maxConnections = connections;
    server_ =
        std::make_unique<HttpServer>(router_, HttpServerOptions{"127.0.0.1", 0, 2, "prod", limits});
    EXPECT_TRUE(server_->start());
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  Router router_;
  std::unique_ptr<HttpServer> server_;
};

// A request on the client's connection, answered 200.
::testing::AssertionResult served(test::TestClient& client) {
  const auto reply = client.get("/api/GetNonce");
  if (!reply) return ::testing::AssertionFailure() << "no reply: the client waited or was closed";
  if (reply->result_int() != 200u) return ::testing::AssertionFailure() << reply->result_int();
  return ::testing::AssertionSuccess();
}

TEST(IdleClose, AtTheBoundTheConnectionIdleLongestMakesRoomForANewClient) {
  BoundServer server(3);

  // Three keep-alive clients, idle in this order after their first reply.
  std::vector<std::unique_ptr<test::TestClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<test::TestClient>(server.port()));
    const auto reply = idle.back()->get("/api/GetNonce");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result_int(), 200u);
    // The server registers the wait only after the reply went out: a moment
    // for it, so that the order of the waits is the order of the clients.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Without room made, the fourth would wait for the idle timeout (30 s),
  // beyond the client's own 10 s.
  test::TestClient fresh(server.port());
  const auto reply = fresh.get("/api/GetNonce");
  ASSERT_TRUE(reply) << "the new client waited";
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_TRUE(idle.front()->closedByServer());
  // The others are still served on their connections.
  for (std::size_t i = 1; i < idle.size(); ++i) {
    const auto again = idle[i]->get("/api/GetNonce");
    ASSERT_TRUE(again) << "client " << i;
    EXPECT_EQ(again->result_int(), 200u);
  }
}

// A connection that has not sent its first request yet is not idle: its
// request may be on its way. Only the answered keep-alive one makes room.
TEST(IdleClose, AFreshConnectionIsNotClosedForANewClient) {
  BoundServer server(2);

  test::TestClient fresh(server.port());  // connected first, nothing sent yet
  test::TestClient answered(server.port());
  const auto first = answered.get("/api/GetNonce");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->result_int(), 200u);

  test::TestClient third(server.port());
  const auto reply = third.get("/api/GetNonce");
  ASSERT_TRUE(reply) << "the new client waited";
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_TRUE(answered.closedByServer());
  const auto late = fresh.get("/api/GetNonce");
  ASSERT_TRUE(late) << "the fresh connection was closed";
  EXPECT_EQ(late->result_int(), 200u);
}

// Connections that never send a byte fill the bound: a waiting client
// displaces the oldest of them instead of waiting for their timeouts.
TEST(IdleClose, AtTheBoundTheOldestSilentConnectionMakesRoomWhenNoneIsIdle) {
  HttpLimits limits;
  limits.idleTimeout = std::chrono::hours(1);
  limits.firstRequestTimeout = std::chrono::hours(1);  // only the displacement can help
  BoundServer server(3, limits);
  std::vector<std::unique_ptr<test::TestClient>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<test::TestClient>(server.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // accepted in this order
  }
  test::TestClient client(server.port());
  EXPECT_TRUE(served(client));
  EXPECT_TRUE(silent.front()->closedByServer());
  for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_TRUE(served(*silent[i])) << i;
}

// A connection has a bound of its own from accept to its first request,
// shorter than the wait between keep-alive requests.
TEST(IdleClose, AConnectionThatSendsNothingIsClosedAfterTheFirstRequestBound) {
  HttpLimits limits;
  limits.idleTimeout = std::chrono::hours(1);
  limits.firstRequestTimeout = std::chrono::milliseconds(300);
  BoundServer server(0, limits);
  test::TestClient silent(server.port());
  test::TestClient answered(server.port());
  EXPECT_TRUE(served(answered));
  EXPECT_TRUE(silent.closedByServer());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(served(answered)) << "the keep-alive wait is the idle timeout's";
}

}  // namespace
}  // namespace qel::api
