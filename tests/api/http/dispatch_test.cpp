#include "api/http/dispatch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// <utility> first: Boost 1.74's coroutine support needs it.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "support/dispatch.hpp"

namespace qel::api {
namespace {

using qel::test::dispatchRequest;

boost::asio::awaitable<void> succeeds(ControllerContext& context) {
  Controller(context).serveJson("{}", ReplyOutcome::Success);
  co_return;
}

boost::asio::awaitable<void> fails(ControllerContext& context) {
  Controller(context).serveJson("{}", ReplyOutcome::Failure);
  co_return;
}

boost::asio::awaitable<void> throws(ControllerContext&) {
  throw std::runtime_error("broken");
  co_return;
}

struct Observed {
  std::string route;  // empty: no route took the request
  unsigned status;
  ReplyOutcome outcome;
};

class ObservedRouter {
 public:
  ObservedRouter() {
    EXPECT_TRUE(router_.add("/ok", "GET:succeeds", succeeds));
    EXPECT_TRUE(router_.add("/bad", "GET:fails", fails));
    EXPECT_TRUE(router_.add("/throws", "GET:throws", throws));
    router_.setReplyObserver(
        [this](const Route* route, const HttpReply& reply, std::chrono::nanoseconds) {
          seen_.push_back({route ? route->path : "", reply.status, reply.outcome});
        });
  }

  // Dispatches one request and answers what the observer was told of it.
  std::optional<Observed> dispatch(HttpVerb method, std::string_view target) {
    seen_.clear();
    boost::asio::io_context io;
    auto reply = boost::asio::co_spawn(io, dispatchRequest(router_, method, target, "prod"),
                                       boost::asio::use_future);
    io.run();
    const HttpReply answered = reply.get();
    if (seen_.size() != 1) return std::nullopt;
    EXPECT_EQ(seen_.front().status, answered.status);
    return seen_.front();
  }

 private:
  Router router_;
  std::vector<Observed> seen_;
};

TEST(Dispatch, TellsTheObserverEveryReplyAndItsOutcome) {
  using boost::beast::http::verb;
  struct Case {
    verb method;
    std::string target;
    std::string route;
    unsigned status;
    ReplyOutcome outcome;
  };
  const std::vector<Case> cases = {
      {verb::get, "/ok?x=1", "/ok", 200, ReplyOutcome::Success},
      {verb::get, "/bad", "/bad", 200, ReplyOutcome::Failure},
      {verb::get, "/throws", "/throws", 500, ReplyOutcome::Error},
      {verb::post, "/ok", "", 404, ReplyOutcome::Error},
      {verb::get, "/nowhere", "", 404, ReplyOutcome::Error},
      {verb::get, "*", "", 400, ReplyOutcome::Error},
      {verb::unknown, "/ok", "", 405, ReplyOutcome::Error},
  };
  ObservedRouter router;
  for (const Case& c : cases) {
    const auto seen = router.dispatch(c.method, c.target);
    ASSERT_TRUE(seen) << c.target << ": the observer was not told exactly once";
    EXPECT_EQ(seen->route, c.route) << c.target;
    EXPECT_EQ(seen->status, c.status) << c.target;
    EXPECT_EQ(seen->outcome, c.outcome) << c.target;
  }
}

TEST(Dispatch, WithoutAnObserverStillAnswers) {
  Router router;
  ASSERT_TRUE(router.add("/ok", "GET:succeeds", succeeds));
  boost::asio::io_context io;
  auto reply = boost::asio::co_spawn(
      io, dispatchRequest(router, boost::beast::http::verb::get, "/ok", "prod"),
      boost::asio::use_future);
  io.run();
  EXPECT_EQ(reply.get().outcome, ReplyOutcome::Success);
}

// Requests dispatched on a router whose replies are as long as their "n"
// parameter says, within a budget of 160,000 bytes (an advance of at most
// 35,000 per request: a quarter of what is not kept for small replies).
class BudgetedRouter {
 public:
  static constexpr std::size_t kBudget = 160'000;

  BudgetedRouter() {
    router_.replyBudget()->setCapacity(kBudget);
    for (const char* path : {"/sized", "/small"})
      EXPECT_TRUE(router_.add(path, "GET:sized",
                              [this](ControllerContext& context) { return sized(context); }));
    router_.setReplyObserver(
        [this](const Route*, const HttpReply& reply, std::chrono::nanoseconds) {
          observed_.push_back(reply.status);
        });
  }

  // The reply, its charge still held.
  ChargedReply dispatch(std::string_view target) {
    boost::asio::io_context io;
    auto reply = boost::asio::co_spawn(
        io, dispatchCharged(router_, boost::beast::http::verb::get, target, "prod"),
        boost::asio::use_future);
    io.run();
    return reply.get();
  }
  unsigned status(std::string_view target) { return dispatch(target).reply.status; }

  std::size_t inUse() const { return router_.replyBudget()->inUse(); }
  std::uint64_t refusals() const { return router_.replyBudget()->refusals(); }
  int handlersRun() const { return handlersRun_; }
  const std::vector<unsigned>& observed() const { return observed_; }

 private:
  boost::asio::awaitable<void> sized(ControllerContext& context) {
    ++handlersRun_;
    Controller controller(context);
    controller.serveJson(std::string(static_cast<std::size_t>(controller.getInt64("n")), 'x'),
                         ReplyOutcome::Success);
    co_return;
  }

  Router router_;
  int handlersRun_ = 0;
  std::vector<unsigned> observed_;
};

TEST(Dispatch, RunsHandlersWithinTheReplyBudget) {
  BudgetedRouter router;
  // Learnt: "/sized" replies take about 5,000 bytes, "/small" ones 100.
  EXPECT_EQ(router.status("/sized?n=5000"), 200u);
  EXPECT_EQ(router.status("/small?n=100"), 200u);
  EXPECT_EQ(router.inUse(), 0u) << "a reply let go releases its charge";

  // A reply that takes most of the budget, held as for a client that does
  // not read. It was let in with the advance of about 5,000 and then
  // charged in full.
  ChargedReply held = router.dispatch("/sized?n=150000");
  ASSERT_EQ(held.reply.status, 200u);
  EXPECT_EQ(held.charge.bytes(), 150'000 + kLeastReplyEstimate);
  const std::size_t left = BudgetedRouter::kBudget - router.inUse();

  // "/sized" now expects large replies: its advance (35,000) is more than
  // is left, so its handler does not run.
  const int run = router.handlersRun();
  const ChargedReply refused = router.dispatch("/sized?n=10");
  EXPECT_EQ(refused.reply.status, 503u);
  EXPECT_EQ(refused.reply.contentType, kJsonContentType);
  EXPECT_EQ(refused.reply.body,
            R"({"errCode":1001,"msg":"操作失败","data":"server busy: the request was not run; )"
            R"(retry after 1 s"})");
  ASSERT_EQ(refused.reply.headers.size(), 1u);
  EXPECT_EQ(refused.reply.headers[0].name, "Retry-After");
  EXPECT_EQ(refused.reply.headers[0].value, "1");
  EXPECT_EQ(router.handlersRun(), run) << "a request that does not fit was started";

  // "/small" still fits; a reply of its that outgrows what is left is
  // sent all the same (its request may have had its effect), charged in
  // full, and holds the next one back.
  EXPECT_EQ(router.status("/small?n=100"), 200u);
  ChargedReply outgrown = router.dispatch("/small?n=" + std::to_string(left));
  EXPECT_EQ(outgrown.reply.status, 200u);
  EXPECT_EQ(router.handlersRun(), run + 2);
  EXPECT_GT(router.inUse(), BudgetedRouter::kBudget);
  EXPECT_EQ(router.status("/small?n=100"), 503u);
  EXPECT_EQ(router.handlersRun(), run + 2);
  EXPECT_EQ(router.observed().back(), 503u) << "the observer is told the reply as sent";
  EXPECT_EQ(router.refusals(), 2u);
  outgrown = ChargedReply();
  EXPECT_EQ(router.inUse(), BudgetedRouter::kBudget - left) << "refused requests hold nothing";

  held = ChargedReply();
  EXPECT_EQ(router.inUse(), 0u);
  EXPECT_EQ(router.status("/sized?n=10"), 200u) << "the budget free again";
}

// A fresh service: nothing has taught the listings' estimate yet, so each
// is charged the most any request is. Listings that wait on a slow node
// leave room for the small queries and a transfer, which are answered at
// once instead of a 503 after a second.
TEST(Dispatch, AFreshServiceAnswersSmallRequestsBesideListingsAtASlowNode) {
  Router router;
  ASSERT_TRUE(router.add("/api/GetTxByBlock", "GET:waits",
                         [](ControllerContext&) -> boost::asio::awaitable<void> {
                           boost::asio::steady_timer slowNode(
                               co_await boost::asio::this_coro::executor, std::chrono::hours(1));
                           co_await slowNode.async_wait(boost::asio::use_awaitable);
                         }));
  ASSERT_TRUE(router.expectLargeReplies("/api/GetTxByBlock"));
  for (const char* path : {"/api/GetBalance", "/api/GetMaxBlock", "/api/SendTransactionQel"})
    ASSERT_TRUE(router.add(path, "GET:succeeds", succeeds));

  boost::asio::io_context io;
  for (int i = 0; i < 6; ++i)
    boost::asio::co_spawn(
        io, dispatchCharged(router, boost::beast::http::verb::get, "/api/GetTxByBlock", "prod"),
        boost::asio::detached);
  io.poll();
  std::vector<unsigned> statuses;
  for (const char* target :
       {"/api/GetBalance?address=x", "/api/GetMaxBlock", "/api/SendTransactionQel?amount=1"})
    boost::asio::co_spawn(io,
                          dispatchCharged(router, boost::beast::http::verb::get, target, "prod"),
                          [&statuses](std::exception_ptr, ChargedReply out) {
                            statuses.push_back(out.reply.status);
                          });
  for (int i = 0; i < 300 && statuses.size() < 3; ++i) io.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(statuses, (std::vector<unsigned>{200, 200, 200}));
  EXPECT_EQ(router.replyBudget()->refusals(), 0u);
}

}  // namespace
}  // namespace qel::api
