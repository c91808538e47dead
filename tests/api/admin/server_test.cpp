/*
 * Runs the admin port end to end: a fake node, an API server and an admin server all listen on
 * local ports, and the tests talk to them over HTTP. Service owns everything but the admin server,
 * which each test starts from a configuration text or from settings and holds itself. Node
 * answers, readiness changes and API requests go in on one side, and the tests read their effect
 * from /healthz, /readyz, /livez and /metrics. The metrics are read through process-wide
 * functions, so counts can carry over from one test to the next.
 */
#include "api/admin/server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "api/handlers/envelope.hpp"
#include "api/metrics/process.hpp"
#include "http/test_client.hpp"
#include "node/channel.hpp"
#include "support/fake_node.hpp"

namespace qel::api {
namespace {

namespace rpc = node::rpc;
using test::TestClient;

message::res_max_blockHeight height(std::uint64_t h) {
  message::res_max_blockHeight reply;
  reply.set_max_height(h);
  return reply;
}

boost::asio::awaitable<void> succeed(ControllerContext& context) {
  Controller c(context);
  TxObjectResponse(c, 1);
  co_return;
}

// Gives a failure envelope under HTTP status 200, so the metrics have to tell it from succeed by
// something other than the status code.
boost::asio::awaitable<void> fail(ControllerContext& context) {
  Controller c(context);
  ErrResponse(c, "no");
  co_return;
}

boost::asio::awaitable<void> crash(ControllerContext&) {
  throw std::runtime_error("boom");
  // Never reached, but it makes this function a coroutine: the exception is then raised when the
  // handler is awaited, not when it is called.
  co_return;
}

// Port 0 lets the system choose a free port, which the tests read back with port(). The extra text
// comes last, so it can repeat a key, whose later value then counts, or open a section. If the
// text does not parse, the test is marked failed and gets an empty configuration, which leaves the
// admin port off.
Config adminConfig(std::string_view extra = "") {
  const std::string text =
      "EnableAdmin = true\nAdminAddr = 127.0.0.1\nAdminPort = 0\n" + std::string(extra);
  auto config = Config::parse(text, "app.conf");
  EXPECT_TRUE(config);
  return config ? *config : Config();
}

// A fake node, the service's client on it (its calls counted, as the
// service's are), an API port with three test routes, and the admin port
// beside it.
class Service {
 public:
  // The prefix gives a test route names of its own, which it can then look for in the shared
  // metrics.
  explicit Service(std::string_view prefix = "/api/")
      : qelClient_(node::makeChannel(node_.target()), {}, &metrics::recordNodeCall) {
    node_.on<rpc::GetMaxBlockHeight>(
        [](const message::req_max_blockHeight&) { return height(42); });
    const std::string p(prefix);
    EXPECT_TRUE(router_.add(p + "ok", "GET:ok", succeed));
    EXPECT_TRUE(router_.add(p + "fail", "GET:fail", fail));
    EXPECT_TRUE(router_.add(p + "crash", "GET:crash", crash));
    api_ = std::make_unique<HttpServer>(router_, HttpServerOptions{"127.0.0.1", 0, 2, "prod", {}});
    EXPECT_TRUE(api_->start());
  }

  // The admin server is given the service's client, router and readiness, so a test declares its
  // Service first and the admin server is destroyed before them.
  Result<std::unique_ptr<AdminServer>> startAdmin(const Config& config) {
    return startAdminServer(config, qelClient_, router_, readiness_);
  }

  qel::test::FakeNode& fakeNode() { return node_; }
  Readiness& readiness() { return readiness_; }
  const node::QelClient& qelClient() const { return qelClient_; }
  std::uint16_t apiPort() const { return api_->port(); }

 private:
  // The order matters: the client's initializer asks node_ for its target, so node_ must be built
  // first. Destruction runs backwards, so the API server goes before the router and the client,
  // and the node goes last.
  qel::test::FakeNode node_;
  node::QelClient qelClient_;
  Readiness readiness_;
  Router router_;
  std::unique_ptr<HttpServer> api_;
};

// Opens a new connection for each call. A failed request or an unexpected status marks the test
// failed without stopping it; with no reply at all the body is empty.
std::string get(std::uint16_t port, std::string_view target, unsigned expectStatus) {
  TestClient client(port);
  const auto reply = client.get(target);
  EXPECT_TRUE(reply) << target;
  if (!reply) return "";
  EXPECT_EQ(reply->result_int(), expectStatus) << target;
  return reply->body();
}

TEST(AdminServer, DisabledByDefault) {
  Service service("/disabled/");
  auto admin = service.startAdmin(Config());
  ASSERT_TRUE(admin);
  // A disabled admin port is a success holding a null pointer, not an error. Tests that need the
  // server therefore check both the result and the pointer.
  EXPECT_EQ(admin->get(), nullptr);
  get(service.apiPort(), "/disabled/ok", 200);
  // The request above was served but left no trace in the metrics. The prefix is used by no other
  // test here, so a match could not come from one of them.
  EXPECT_EQ(metrics::exposition().find("/disabled/"), std::string::npos);
}

TEST(AdminServer, HealthzReportsTheNodeHeight) {
  Service service;
  auto admin = service.startAdmin(adminConfig());
  ASSERT_TRUE(admin) << admin.error().text();
  ASSERT_NE(admin->get(), nullptr);
  // Earlier tests may have raised this counter already, so the check below compares with this
  // starting value and not with a fixed number.
  const auto before = metrics::nodeMetrics().calls("GetMaxBlockHeight", grpc::StatusCode::OK);
  TestClient client((*admin)->port());
  const auto reply = client.get("/healthz");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ((*reply)[test::http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ(reply->body(), "{\"status\":\"ok\",\"height\":42}");
  // The health client's calls count with the service client's.
  EXPECT_EQ(metrics::nodeMetrics().calls("GetMaxBlockHeight", grpc::StatusCode::OK), before + 1);

  service.fakeNode().stop();
  const std::string down = get((*admin)->port(), "/healthz", 503);
  // rfind with position 0 matches only at the start of the text. The comparison stops before the
  // status code, so the test does not depend on which code a stopped node yields.
  EXPECT_EQ(down.rfind("{\"status\":\"unavailable\",\"error\":\"rpc error: code = ", 0), 0u)
      << down;
}

// /livez answers while the process serves, whatever the node; /readyz
// follows the watch loop's findings (with several nodes, naming those that
// serve) and the drain.
TEST(AdminServer, LivezAnswersAndReadyzFollowsTheNodeAndTheDrain) {
  Service service;
  auto admin = service.startAdmin(adminConfig());
  ASSERT_TRUE(admin) << admin.error().text();
  const std::uint16_t port = (*admin)->port();
  Readiness& readiness = service.readiness();
  EXPECT_EQ(get(port, "/readyz", 503), R"({"status":"unavailable","reason":"node not asked yet"})");
  readiness.nodeAnswered(true);
  EXPECT_EQ(get(port, "/readyz", 200), R"({"status":"ready"})");
  readiness.nodeAnswered(false);
  EXPECT_EQ(get(port, "/readyz", 503), R"({"status":"unavailable","reason":"node unreachable"})");
  EXPECT_EQ(get(port, "/livez", 200), R"({"status":"ok"})");

  // Until this first call the replies carry no "serving" field at all. From here on it stays in
  // each /readyz reply, even as an empty list.
  readiness.nodesServing({"10.0.0.5:9090", "10.0.0.6:9090"});
  readiness.nodeAnswered(true);
  EXPECT_EQ(get(port, "/readyz", 200),
            R"({"status":"ready","serving":["10.0.0.5:9090","10.0.0.6:9090"]})");
  readiness.nodesServing({"10.0.0.6:9090"});
  EXPECT_EQ(get(port, "/readyz", 200), R"({"status":"ready","serving":["10.0.0.6:9090"]})");
  readiness.nodesServing({});
  readiness.nodeAnswered(false);
  EXPECT_EQ(get(port, "/readyz", 503),
            R"({"status":"unavailable","reason":"node unreachable","serving":[]})");

  // The node answers again, so the 503 that follows comes from the drain and not from an
  // unreachable node.
  readiness.nodeAnswered(true);
  // The line breaks on both sides make this match a whole sample line, value included.
  const std::string notDraining = "\nqel_service_draining 0\n";
  EXPECT_NE(get(port, "/metrics", 200).find(notDraining), std::string::npos);
  readiness.startDraining();
  EXPECT_EQ(get(port, "/readyz", 503),
            R"({"status":"unavailable","reason":"draining","serving":[]})");
  EXPECT_EQ(get(port, "/livez", 200), R"({"status":"ok"})");
  EXPECT_NE(get(port, "/metrics", 200).find("\nqel_service_draining 1\n"), std::string::npos);
}

TEST(AdminServer, HealthzGivesUpAtItsDeadline) {
  Service service;
  service.fakeNode().on<rpc::GetMaxBlockHeight>([](const message::req_max_blockHeight&) {
    // The node sleeps for 1500 ms against a deadline of 100 ms, so its answer cannot arrive in
    // time and the deadline error is the expected result.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return height(1);
  });
  // The settings are filled in by hand and passed straight to AdminServer because the test needs
  // its own healthDeadline.
  AdminSettings settings;
  settings.enabled = true;
  settings.address = "127.0.0.1";
  settings.port = 0;
  settings.healthDeadline = std::chrono::milliseconds(100);
  AdminServer admin(settings, service.qelClient(), service.readiness());
  ASSERT_TRUE(admin.start());
  EXPECT_EQ(get(admin.port(), "/healthz", 503),
            "{\"status\":\"unavailable\",\"error\":\"rpc error: code = DeadlineExceeded desc = "
            "Deadline Exceeded\"}");
}

TEST(AdminServer, MetricsCountTheApiRequests) {
  Service service;
  auto admin = service.startAdmin(adminConfig());
  ASSERT_TRUE(admin && *admin);
  const std::uint16_t api = service.apiPort();
  get(api, "/api/ok", 200);
  get(api, "/api/ok?x=1", 200);
  get(api, "/api/fail", 200);
  get(api, "/api/crash", 500);
  get(api, "/api/nowhere", 404);
  get((*admin)->port(), "/healthz", 200);  // the admin port's own requests are not counted

  TestClient client((*admin)->port());
  const auto reply = client.get("/metrics");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ((*reply)[test::http::field::content_type], "text/plain; version=0.0.4; charset=utf-8");
  const std::string& text = reply->body();
  // The expected totals are exact, and the closing line break keeps " 2" from matching 20. The
  // query string does not split a route: /api/ok and /api/ok?x=1 add up to 2. A path without a
  // route is counted as "unmatched", and the failure envelope is counted as a failure despite its
  // code 200.
  for (const char* line : {
           "qel_http_requests_total{route=\"/api/ok\",code=\"200\",outcome=\"success\"} 2\n",
           "qel_http_requests_total{route=\"/api/fail\",code=\"200\",outcome=\"failure\"} 1\n",
           "qel_http_requests_total{route=\"/api/crash\",code=\"500\",outcome=\"error\"} 1\n",
           "qel_http_requests_total{route=\"unmatched\",code=\"404\",outcome=\"error\"} 1\n",
           "qel_http_request_duration_seconds_count{route=\"/api/ok\"} 2\n",
           "qel_http_request_duration_seconds_bucket{route=\"/api/fail\",le=\"+Inf\"} 1\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(text.find("/healthz"), std::string::npos) << text;
  EXPECT_EQ(text.find("/metrics"), std::string::npos) << text;
  // Only the start of the line is compared, since the number depends on the calls made by earlier
  // tests.
  EXPECT_NE(text.find("qel_node_calls_total{rpc=\"GetMaxBlockHeight\",code=\"OK\"} "),
            std::string::npos);
}

TEST(AdminServer, LeavesTheApiPortAsItIs) {
  Service service;
  auto admin = service.startAdmin(adminConfig());
  ASSERT_TRUE(admin && *admin);
  for (const char* path : {"/healthz", "/metrics"}) get(service.apiPort(), path, 404);
  // Admin paths match exactly: a trailing slash or a capital letter gives 404, and the API routes
  // are not served here.
  for (const char* path : {"/api/ok", "/healthz/", "/Metrics"}) get((*admin)->port(), path, 404);
}

TEST(AdminServer, StartFailures) {
  Service service;
  // The appended AdminPort replaces the 0 that adminConfig wrote before it.
  const auto bad = service.startAdmin(adminConfig("AdminPort = 70000\n"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "configuration key AdminPort: \"70000\" is not a TCP port");

  auto first = service.startAdmin(adminConfig());
  ASSERT_TRUE(first && *first);
  // The [prod] section overrides the top-level port 0 with the port that the first server still
  // holds, so listening must fail. The error names that port, which differs from run to run, so
  // only the text before it is compared.
  const auto busy = service.startAdmin(
      adminConfig("[prod]\nAdminPort = " + std::to_string((*first)->port()) + "\n"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().text().rfind("listen tcp 127.0.0.1:", 0), 0u) << busy.error().text();
}

}  // namespace
}  // namespace qel::api
