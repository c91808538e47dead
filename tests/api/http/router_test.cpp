/*
 * Checks how routes are registered and looked up, and how a request target is split into a path
 * and a query. No server is started and no handler is run: the tests read the status from add, the
 * pointer from find and the stored list of routes. Each test that needs a router builds its own,
 * so no registration carries over from one test to another.
 */
#include "api/http/router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/handlers/route_table.hpp"
#include "api/http/target.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"

namespace qel::api {
namespace {

boost::asio::awaitable<void> nothing(ControllerContext&) {
  co_return;
}

TEST(Router, MappingTexts) {
  struct Case {
    std::string mapping;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"GET:GetBalance", true},  {"POST:Send", true},   {"PATCH:X", true},
      {"get:GetBalance", false}, {"GET:", false},       {"GET", false},
      {":GetBalance", false},    {"PROPFIND:X", false}, {"FOO:X", false},
  };
  for (const auto& c : cases) {
    // A new router for each case, as they all use the path "/p": on a shared one, the second valid
    // mapping would be refused as a duplicate.
    Router router;
    const Status added = router.add("/p", c.mapping, nothing);
    EXPECT_EQ(added.ok(), c.accepted) << c.mapping;
    if (!added) {
      EXPECT_EQ(added.error().text(), "invalid method mapping " + c.mapping);
    }
  }
}

TEST(Router, PathErrors) {
  Router router;
  ASSERT_TRUE(router.add("/api/A", "GET:A", nothing));
  // Another handler name does not make the path new: GET:B is refused where GET:A is registered.
  const Status duplicate = router.add("/api/A", "GET:B", nothing);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().text(), "duplicate route /api/A");
  const Status relative = router.add("api/A", "GET:A", nothing);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().text(), "invalid route path api/A");
}

TEST(Router, ExactPathAndMethod) {
  Router router;
  ASSERT_TRUE(router.add("/api/GetBalance", "GET:GetBalance", nothing));
  ASSERT_NE(router.find("/api/GetBalance", HttpVerb::get), nullptr);
  EXPECT_EQ(router.find("/api/GetBalance", HttpVerb::get)->handlerName, "GetBalance");
  // A known path with the wrong method gives the same null as an unknown path, and HEAD does not
  // fall back to the GET route.
  EXPECT_EQ(router.find("/api/GetBalance", HttpVerb::post), nullptr);
  EXPECT_EQ(router.find("/api/GetBalance", HttpVerb::head), nullptr);
  EXPECT_EQ(router.find("/api/getbalance", HttpVerb::get), nullptr);
  EXPECT_EQ(router.find("/api/GetBalance/", HttpVerb::get), nullptr);
  EXPECT_EQ(router.find("/api/GetBalanc", HttpVerb::get), nullptr);
}

TEST(Routers, TheRoutesInOrder) {
  node::QelClient client(node::makeChannel("127.0.0.1:1"));
  Router router;
  ASSERT_TRUE(registerRoutes(router, client));
  const std::vector<std::string> names = {"GetBalance", "GetTokenBalance", "GetNonce",
                                          "SendTransactionQel", "SendTransactionToken",
                                          "GetTxByBlock", "GetTxByHash", "GetMaxBlock",
                                          // Transfers signed elsewhere.
                                          "BuildTransactionQel", "SubmitTransactionQel",
                                          "BuildTransactionToken", "SubmitTransactionToken"};
  // Stops the test on a mismatch, since the loop indexes both lists by position. A route inserted
  // midway must be inserted at the same place in names.
  ASSERT_EQ(router.routes().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Route& route = router.routes()[i];
    EXPECT_EQ(route.path, "/api/" + names[i]);
    EXPECT_EQ(route.mapping, "GET:" + names[i]);
    EXPECT_EQ(route.method, HttpVerb::get);
    EXPECT_EQ(route.handlerName, names[i]);
  }
}

TEST(HttpTarget, SplitsPathAndQuery) {
  struct Case {
    std::string target;
    // nullopt marks a target that must be refused; its query is then not compared.
    std::optional<std::string> path;
    std::string query;
  };
  // Only the first question mark splits, so "a=1?b=2" stays whole. The path is percent-decoded
  // (%4E becomes N) while the query stays raw (a%20b), and an absolute target without a path gets
  // "/".
  const std::vector<Case> cases = {
      {"/api/GetNonce", "/api/GetNonce", ""},
      {"/api/GetNonce?address=a%20b", "/api/GetNonce", "address=a%20b"},
      {"/api/GetNonce?", "/api/GetNonce", ""},
      {"/api/GetNonce?a=1?b=2", "/api/GetNonce", "a=1?b=2"},
      {"/api/Get%4Eonce", "/api/GetNonce", ""},
      {"/api/a+b", "/api/a+b", ""},
      {"http://example.com:8080/api/GetNonce?x=1", "/api/GetNonce", "x=1"},
      {"HTTP://example.com", "/", ""},
      {"http://example.com?x=1", "/", "x=1"},
      {"*", std::nullopt, ""},
      {"api/GetNonce", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"/api/%zz", std::nullopt, ""},
      {"/api/%4", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto split = splitTarget(c.target);
    ASSERT_EQ(split.has_value(), c.path.has_value()) << c.target;
    if (!split) continue;
    EXPECT_EQ(split->path, *c.path) << c.target;
    EXPECT_EQ(split->query, c.query) << c.target;
  }
}

}  // namespace
}  // namespace qel::api
