// The router's requests in flight, the one count that the drain and the
// metrics read: a request counts from the moment it has been read until its
// reply is out, whether a route took it or not, and a request that never
// ends stops counting when its server stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "api/http/server.hpp"
#include "http/test_client.hpp"

namespace qel::api {
namespace {

using test::getRequest;
using test::TestClient;

// Polls `done` every 10 ms for at most 10 s.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(RequestsInFlight, CountFromReadUntilTheReplyIsOut) {
  Router router;
  const auto inFlight = router.requestsInFlight();
  std::atomic<std::int64_t> seenInside{-1};
  ASSERT_TRUE(router.add(
      "/ok", "GET:counts",
      [&inFlight, &seenInside](ControllerContext& context) -> boost::asio::awaitable<void> {
        seenInside = inFlight->load();
        Controller(context).serveJson("{}", ReplyOutcome::Success);
        co_return;
      }));
  ASSERT_TRUE(
      router.add("/waits", "GET:waits", [](ControllerContext&) -> boost::asio::awaitable<void> {
        boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor,
                                          std::chrono::hours(1));
        co_await forever.async_wait(boost::asio::use_awaitable);
      }));
  auto server =
      std::make_unique<HttpServer>(router, HttpServerOptions{"127.0.0.1", 0, 2, "prod", {}});
  ASSERT_TRUE(server->start());

  TestClient client(server->port());
  ASSERT_TRUE(client.get("/ok"));
  EXPECT_EQ(seenInside.load(), 1);
  EXPECT_TRUE(eventually([&] { return inFlight->load() == 0; })) << inFlight->load();

  // An unmatched request is answered at once and leaves nothing behind;
  // then two requests wait on their handlers. (Counted until its reply is
  // out, the unmatched one may still count for a moment after the client
  // has read it: the waiting pair is sent once it no longer does.)
  const auto unmatched = client.get("/nowhere");
  ASSERT_TRUE(unmatched);
  EXPECT_EQ(unmatched->result_int(), 404u);
  EXPECT_TRUE(eventually([&] { return inFlight->load() == 0; })) << inFlight->load();
  TestClient first(server->port());
  TestClient second(server->port());
  first.send(getRequest("/waits"));
  second.send(getRequest("/waits"));
  EXPECT_TRUE(eventually([&] { return inFlight->load() == 2; })) << inFlight->load();
  // The drain past its limit counts the same requests as cut.
  EXPECT_EQ(server->drain(std::chrono::milliseconds(50)).requestsCut, 2u);

  // The waiting requests end with their server.
  server.reset();
  EXPECT_EQ(inFlight->load(), 0);
}

}  // namespace
}  // namespace qel::api
