// The node's local HTTP server: requests answered by the handler, unreadable
// ones by its other handler, the connection bound, and an accept that fails
// for want of descriptors.
#include "devnode/loopback_http.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <thread>
#include <vector>

namespace qel::devnode {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

HttpHandlers echoHandlers() {
  HttpHandlers handlers;
  handlers.request = [](std::string_view method, std::string_view target, std::string_view body) {
    return HttpReply{
        200, std::string(method) + " " + std::string(target) + " " + std::to_string(body.size())};
  };
  handlers.unreadable = [](std::string_view, bool tooLarge) {
    return HttpReply{tooLarge ? 413u : 400u, tooLarge ? "too large" : "unreadable"};
  };
  return handlers;
}

http::response<http::string_body> exchange(tcp::socket& socket, http::verb verb,
                                           const std::string& target, std::string body = {}) {
  http::request<http::string_body> request(verb, target, 11);
  request.set(http::field::host, "127.0.0.1");
  request.body() = std::move(body);
  request.prepare_payload();
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response;
}

tcp::endpoint loopback(std::uint16_t port) {
  return {asio::ip::make_address("127.0.0.1"), port};
}

TEST(LoopbackHttp, AnswersRequestsAndRefusesWhatCannotBeRead) {
  HttpLimits limits;
  limits.bodyBytes = 1024;
  auto server = LoopbackHttpServer::start(0, limits, echoHandlers());
  ASSERT_TRUE(server.ok()) << server.error().text();
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(loopback((*server)->port()));
  const auto reply = exchange(socket, http::verb::post, "/a?b=1", "xyz");
  EXPECT_EQ(reply.result_int(), 200u);
  EXPECT_EQ(reply.body(), "POST /a?b=1 3\n");
  EXPECT_EQ(reply[http::field::content_type], "application/json");
  // Keep-alive: the same connection, then a body over the bound.
  const auto huge = exchange(socket, http::verb::post, "/", std::string(2048, 'x'));
  EXPECT_EQ(huge.result_int(), 413u);
  EXPECT_EQ(huge.body(), "too large\n");
  EXPECT_FALSE(huge.keep_alive());
}

TEST(LoopbackHttp, ConnectionsAboveTheBoundAreClosedAndTheOthersServed) {
  HttpLimits limits;
  limits.connections = 2;
  auto server = LoopbackHttpServer::start(0, limits, echoHandlers());
  ASSERT_TRUE(server.ok()) << server.error().text();
  asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 2; ++i) {
    held.emplace_back(io);
    held.back().connect(loopback((*server)->port()));
    EXPECT_EQ(exchange(held.back(), http::verb::get, "/").result_int(), 200u);
  }
  tcp::socket third(io);
  third.connect(loopback((*server)->port()));
  boost::system::error_code error;
  char byte = 0;
  third.read_some(asio::buffer(&byte, 1), error);
  EXPECT_EQ(error, asio::error::eof);
  held.front().close();
  // The freed place is taken again (the count drops once the close is seen).
  for (int attempt = 0; attempt < 100; ++attempt) {
    tcp::socket next(io);
    next.connect(loopback((*server)->port()));
    http::request<http::string_body> request(http::verb::get, "/", 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(next, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(next, buffer, response, error);
    if (!error) {
      EXPECT_EQ(response.result_int(), 200u);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "no connection served after one of the bound closed";
}

// The sanitizers' runtime opens a pipe of its own for some of its checks;
// with every descriptor taken those checks fail and report a fault that is
// none (strace shows the pipe2 calls failing with EMFILE just before).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerRuntime = true;
#else
constexpr bool kSanitizerRuntime = false;
#endif

// Stop closes what is open, idle connections and kept-alive ones, instead of
// waiting for them (here the request time bound is an hour).
TEST(LoopbackHttp, StopEndsTheOpenConnections) {
  HttpLimits limits;
  limits.requestTime = std::chrono::hours(1);
  auto server = LoopbackHttpServer::start(0, limits, echoHandlers());
  ASSERT_TRUE(server.ok()) << server.error().text();
  asio::io_context io;
  tcp::socket served(io), idle(io);
  served.connect(loopback((*server)->port()));
  EXPECT_EQ(exchange(served, http::verb::get, "/").result_int(), 200u);
  idle.connect(loopback((*server)->port()));
  (*server)->stop();
  for (tcp::socket* socket : {&served, &idle}) {
    boost::system::error_code error;
    char byte = 0;
    socket->read_some(asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset)
        << error.message();
  }
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Out of descriptors, an accept fails as long as the condition lasts. The
// server waits a moment before trying again instead of spinning on the
// error, and serves again once descriptors are free.
TEST(LoopbackHttp, AnAcceptWithoutDescriptorsIsRetriedWithoutSpinning) {
  if (kSanitizerRuntime)
    GTEST_SKIP() << "under a sanitizer, whose runtime needs descriptors of its own for its checks";
  auto server = LoopbackHttpServer::start(0, HttpLimits{}, echoHandlers());
  ASSERT_TRUE(server.ok()) << server.error().text();
  asio::io_context io;
  tcp::socket waiting(io);
  waiting.open(tcp::v4());  // its descriptor taken before they run out

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> fillers;
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(probe) + 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  waiting.connect(loopback((*server)->port()));  // queued: the server cannot take it
  const double before = processCpuSeconds();
  std::this_thread::sleep_for(500ms);
  const double used = processCpuSeconds() - before;

  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  // A spinning accept loop burns the whole half second.
  EXPECT_LT(used, 0.2) << "CPU seconds used while the accept kept failing";
  // The queued client is taken once descriptors are free again.
  EXPECT_EQ(exchange(waiting, http::verb::get, "/again").body(), "GET /again 0\n");
}

}  // namespace
}  // namespace qel::devnode
