// What a controller adds to its reply besides the body: header fields,
// written in its order after Date, and metric labels, which reach the reply
// observer and never the client.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "api/http/server.hpp"
#include "http/test_client.hpp"

namespace qel::api {
namespace {

// Marks each reply it makes with two fields and a label.
class MarkingController : public Controller {
 public:
  using Controller::Controller;

  boost::asio::awaitable<void> Mark() {
    serveJson("{}", ReplyOutcome::Success);
    co_return;
  }

 protected:
  void completeReply(HttpReply& reply) override {
    reply.headers.push_back({"X-Second", "2"});
    reply.headers.push_back({"X-First", "1"});
    reply.labels.push_back({"mark", "marked"});
  }
};

boost::asio::awaitable<void> plain(ControllerContext& context) {
  Controller(context).serveJson("{}", ReplyOutcome::Success);
  co_return;
}

TEST(ReplyFields, HeadersAreWrittenInOrderAfterDateAndLabelsReachOnlyTheObserver) {
  Router router;
  ASSERT_TRUE(router.add("/mark", "GET:Mark", controllerRoute(&MarkingController::Mark)));
  ASSERT_TRUE(router.add("/plain", "GET:plain", plain));
  std::mutex mutex;
  std::vector<std::string> seen;  // the observer's "mark" label, by reply
  router.setReplyObserver([&](const Route*, const HttpReply& reply, std::chrono::nanoseconds) {
    std::lock_guard lock(mutex);
    seen.emplace_back(reply.label("mark"));
  });
  HttpServer server(router, HttpServerOptions{"127.0.0.1", 0, 1, "prod", {}});
  ASSERT_TRUE(server.start());

  test::TestClient client(server.port());
  const auto marked = client.get("/mark");
  ASSERT_TRUE(marked);
  std::vector<std::string> names;
  for (const auto& field : marked->base()) names.emplace_back(field.name_string());
  // The frame's own X-Request-Id, then the handler's fields in its order.
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Date", "X-Request-Id", "X-Second",
                                             "X-First", "Content-Length"}));
  EXPECT_EQ((*marked)["X-Second"], "2");
  EXPECT_EQ((*marked)["X-First"], "1");
  EXPECT_EQ(marked->count("mark"), 0u);

  const auto plain = client.get("/plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->count("X-First"), 0u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"marked", ""}));
}

}  // namespace
}  // namespace qel::api
