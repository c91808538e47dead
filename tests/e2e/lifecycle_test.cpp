// The service's life as an operator sees it: SIGTERM drains the requests
// under way and exits 0 (1 when the drain limit passes), a second signal
// ends it at once, SIGHUP does not end it, a closed standard output is a
// failing log output, and a failure to start ends it promptly even with a
// node that never answers. The node is the in-process fake node, whose
// answers a test can hold back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http_get.hpp"
#include "stack.hpp"
#include "support/fake_node.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;
namespace rpc = node::rpc;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// Holds the node's answers back until opened; counts the calls that wait.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Until `count` calls wait here, at most 30 s.
  bool waitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// Whether a connection to 127.0.0.1:port is refused now.
bool refused(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return !connected;
}

// Until the port refuses connections, at most 10 s.
bool becomesRefused(std::uint16_t port) {
  for (int i = 0; i < 1000; ++i) {
    if (refused(port)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::size_t countLines(const std::string& text, std::string_view needle) {
  std::istringstream in(text);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(needle) != std::string::npos;
  return count;
}

// A kept-alive connection of a load balancer: one request answered, then
// the connection stays open.
class KeptAlive {
 public:
  explicit KeptAlive(std::uint16_t port) : stream_(context_) {
    stream_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }

  int get(const std::string& target) {
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    stream_.expires_after(30s);
    http::write(stream_, request);
    http::response<http::string_body> response;
    http::read(stream_, buffer_, response);
    return static_cast<int>(response.result_int());
  }

  // Whether the server closes the connection within `bound`.
  bool closedWithin(std::chrono::milliseconds bound) {
    char byte;
    beast::error_code ec;
    stream_.expires_after(bound);
    stream_.async_read_some(boost::asio::buffer(&byte, 1),
                            [&](beast::error_code e, std::size_t) { ec = e; });
    context_.restart();
    context_.run();
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }

 private:
  boost::asio::io_context context_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

class Lifecycle : public ::testing::Test {
 protected:
  Lifecycle() {
    test::answerHeight(node_, 5);
    // GetNonce: held at the gate, then 7.
    node_.on<rpc::GetAddressNonceAt>([this](const message::req_nonce&) {
      gate_.pass();
      message::respose_nonce reply;
      reply.set_nonce(7);
      return reply;
    });
    // GetBalance: the node fails at once, and the service logs it.
    node_.on<rpc::GetAvailableBalance>([](const message::req_getAvailableBalance&)
                                           -> test::FakeNode::Reply<rpc::GetAvailableBalance> {
      return grpc::Status(grpc::StatusCode::UNAVAILABLE, "node busy");
    });
  }

  // The service on the fake node, with these lines in its configuration.
  void start(std::vector<std::string> config = {}, bool stdoutClosed = false) {
    StackOptions options;
    options.apiPort = freePort();
    options.nodePort = static_cast<std::uint16_t>(node_.port());
    options.serviceConfig = std::move(config);
    options.stdoutClosed = stdoutClosed;
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), std::move(options));
    ASSERT_TRUE(stack_->startService()) << stack_->problem;
  }

  // Starts `count` GetNonce requests, each on a connection of its own, and
  // waits until all of them are held at the node.
  std::vector<std::future<HttpReply>> holdNonceRequests(int count) {
    std::vector<std::future<HttpReply>> replies;
    for (int i = 0; i < count; ++i)
      replies.push_back(std::async(std::launch::async, [port = stack_->apiPort()] {
        return httpGet("127.0.0.1", port, "/api/GetNonce?address=a", 60s);
      }));
    EXPECT_TRUE(gate_.waitForArrivals(count));
    return replies;
  }

  ChildProcess& service() { return *stack_->service(); }

  // Held calls end before the node stops (it waits for them); the gates
  // outlive it.
  ~Lifecycle() override {
    gate_.open();
    silent_.open();
  }

  Gate gate_;
  Gate silent_;
  test::FakeNode node_;
  std::unique_ptr<Stack> stack_;
};

TEST_F(Lifecycle, SigtermAnswersEveryRequestHeldAtASlowNodeAndExitsZero) {
  start();
  KeptAlive idle(stack_->apiPort());
  ASSERT_EQ(idle.get("/api/GetMaxBlock"), 200);
  auto replies = holdNonceRequests(4);

  service().signal(SIGTERM);
  // The listener closes at once; the idle kept-alive connection too.
  EXPECT_TRUE(becomesRefused(stack_->apiPort()));
  EXPECT_TRUE(idle.closedWithin(5s));
  EXPECT_EQ(service().waitFor(0ms), -1) << "ended before its requests were answered";

  gate_.open();
  for (auto& reply : replies) {
    const HttpReply answered = reply.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, R"({"errCode":0,"msg":"操作成功","data":7})");
    EXPECT_EQ(answered.field("Connection"), "close");
  }
  EXPECT_EQ(service().waitFor(20s), 0) << service().output();
  EXPECT_EQ(countLines(stack_->logFile(), "service stopped"), 1u) << stack_->logFile();
}

TEST_F(Lifecycle, LogLinesQueuedRightBeforeSigtermAllReachTheFile) {
  start();
  // Each failing balance query logs one line; eight clients at once.
  constexpr int kClients = 8;
  constexpr int kEach = 40;
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        answered +=
            httpGet("127.0.0.1", stack_->apiPort(), "/api/GetBalance?address=a", 30s).status == 200;
    });
  for (auto& client : clients) client.join();
  service().signal(SIGTERM);
  EXPECT_EQ(answered.load(), kClients * kEach);
  EXPECT_EQ(service().waitFor(20s), 0) << service().output();
  const std::string log = stack_->logFile();
  EXPECT_EQ(countLines(log, "GetUseBalance err= rpc error: code = Unavailable desc = node busy"),
            static_cast<std::size_t>(kClients * kEach));
  EXPECT_EQ(countLines(log, "service stopped"), 1u);
}

TEST_F(Lifecycle, PastTheDrainLimitTheCutRequestsAreCountedAndTheStatusIsOne) {
  start({"ShutdownTimeoutMs = 300"});
  auto replies = holdNonceRequests(2);
  service().signal(SIGTERM);
  EXPECT_EQ(service().waitFor(20s), 1) << service().output();
  const std::string log = stack_->logFile();
  EXPECT_EQ(countLines(log, "ShutdownTimeoutMs passed, requests cut: 2"), 1u) << log;
  EXPECT_EQ(countLines(log, "service stopped"), 1u) << log;
  gate_.open();
  for (auto& reply : replies) EXPECT_EQ(reply.get().status, 0);  // cut: no reply
}

TEST_F(Lifecycle, ASecondSignalDuringTheDrainEndsTheProcessAtOnce) {
  start();
  auto replies = holdNonceRequests(1);
  service().signal(SIGTERM);
  ASSERT_FALSE(service().waitForLine("stopping: draining", 20s).empty());
  service().signal(SIGINT);
  EXPECT_EQ(service().waitFor(5s), 128 + SIGINT);
  gate_.open();
}

TEST_F(Lifecycle, SighupIsLoggedAndTheServiceGoesOn) {
  start();
  service().signal(SIGHUP);
  EXPECT_FALSE(service().waitForLine("SIGHUP received: nothing to reload", 20s).empty());
  EXPECT_EQ(httpGet("127.0.0.1", stack_->apiPort(), "/api/GetMaxBlock", 30s).body,
            R"({"errCode":0,"msg":"操作成功","data":5})");
  service().signal(SIGTERM);
  EXPECT_EQ(service().waitFor(20s), 0);
}

// Until GET `target` on the port answers `status`, at most 20 s.
bool answersWith(std::uint16_t port, const std::string& target, int status, std::string* body) {
  for (int i = 0; i < 400; ++i) {
    const HttpReply reply = httpGet("127.0.0.1", port, target, 5s);
    *body = reply.body;
    if (reply.status == status) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST_F(Lifecycle, ReadyzFollowsTheNodeAndTheDrainWhileLivezAnswers) {
  std::atomic<bool> nodeUp{true};
  node_.on<rpc::GetMaxBlockHeight>([&nodeUp](const message::req_max_blockHeight&)
                                       -> test::FakeNode::Reply<rpc::GetMaxBlockHeight> {
    if (!nodeUp) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    return message::res_max_blockHeight();
  });
  start({"EnableAdmin = true", "AdminAddr = 127.0.0.1", "AdminPort = 0", "NodeWatchIntervalMs = 50",
         "NodeWatchRetryMs = 50"});
  const std::string line = service().waitForLine("admin port ", 20s);
  ASSERT_FALSE(line.empty());
  const auto admin =
      static_cast<std::uint16_t>(std::stoul(line.substr(line.find("admin port ") + 11)));
  std::string body;
  EXPECT_TRUE(answersWith(admin, "/readyz", 200, &body)) << body;
  EXPECT_EQ(body, R"({"status":"ready"})");
  nodeUp = false;
  EXPECT_TRUE(answersWith(admin, "/readyz", 503, &body)) << body;
  EXPECT_EQ(body, R"({"status":"unavailable","reason":"node unreachable"})");
  EXPECT_EQ(httpGet("127.0.0.1", admin, "/livez", 5s).status, 200);
  nodeUp = true;
  EXPECT_TRUE(answersWith(admin, "/readyz", 200, &body)) << body;

  auto held = holdNonceRequests(1);
  service().signal(SIGTERM);
  EXPECT_TRUE(answersWith(admin, "/readyz", 503, &body)) << body;
  EXPECT_EQ(body, R"({"status":"unavailable","reason":"draining"})");
  EXPECT_EQ(httpGet("127.0.0.1", admin, "/livez", 5s).status, 200);
  gate_.open();
  EXPECT_EQ(held.front().get().status, 200);
  EXPECT_EQ(service().waitFor(20s), 0) << service().output();
}

// The service manager's end of NOTIFY_SOCKET: a datagram socket on a path.
class NotifySocket {
 public:
  explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  bool bound() const { return bound_; }
  // The next message, at most 20 s; empty when none came.
  std::string next() {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 20000) <= 0) return {};
    char buffer[512];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST_F(Lifecycle, UnderSystemdItNotifiesReadyOnceServingAndStoppingWhenTheDrainBegins) {
  std::atomic<bool> nodeUp{true};
  node_.on<rpc::GetMaxBlockHeight>([&nodeUp](const message::req_max_blockHeight&)
                                       -> test::FakeNode::Reply<rpc::GetMaxBlockHeight> {
    if (!nodeUp) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    return message::res_max_blockHeight();
  });
  const auto path = std::filesystem::temp_directory_path() /
                    ("qel-notify-" + std::to_string(::getpid()) + ".sock");
  NotifySocket manager(path);
  ASSERT_TRUE(manager.bound());
  ::setenv("NOTIFY_SOCKET", path.c_str(), 1);  // inherited by the service
  start({"NodeWatchIntervalMs = 50", "NodeWatchRetryMs = 50"});
  ::unsetenv("NOTIFY_SOCKET");
  // systemctl status shows each STATUS= text.
  EXPECT_TRUE(manager.next().starts_with("STATUS=waiting for the node at \"127.0.0.1:"));
  EXPECT_EQ(manager.next(), "READY=1\nSTATUS=serving");
  // READY=1 comes once the port accepts.
  EXPECT_EQ(httpGet("127.0.0.1", stack_->apiPort(), "/api/GetMaxBlock", 30s).status, 200);
  // The watch loop's findings while serving, once per change.
  nodeUp = false;
  EXPECT_EQ(manager.next(), "STATUS=serving, no node answers");
  nodeUp = true;
  EXPECT_EQ(manager.next(), "STATUS=serving");
  service().signal(SIGTERM);
  EXPECT_EQ(manager.next(), "STOPPING=1\nSTATUS=draining the requests under way");
  EXPECT_EQ(service().waitFor(20s), 0);
}

// `qel-wallet-api | head -n 1`: the reader of standard output goes.
TEST_F(Lifecycle, ClosedStandardOutputIsAFailingOutputAndTheServiceKeepsServing) {
  start({}, /*stdoutClosed=*/true);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(httpGet("127.0.0.1", stack_->apiPort(), "/api/GetBalance?address=a", 30s).body,
              R"({"errCode":0,"msg":"操作成功","data":"0"})");
  service().signal(SIGTERM);
  EXPECT_EQ(service().waitFor(20s), 0) << service().output();
  EXPECT_EQ(countLines(stack_->logFile(), "GetUseBalance err="), 3u);
  // Standard error: the failing console once, not once per line.
  EXPECT_EQ(countLines(service().output(), "unable to WriteMsg to adapter:console,error:"), 1u)
      << service().output();
}

// A node that takes the connection and never answers, and a port in use:
// the listen failure ends the process at once.
TEST_F(Lifecycle, AListenFailureEndsTheProcessWithinASecondWhateverTheNode) {
  node_.on<rpc::GetMaxBlockHeight>([this](const message::req_max_blockHeight&) {
    silent_.pass();
    return message::res_max_blockHeight();
  });
  boost::asio::io_context context;
  tcp::acceptor taken(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  StackOptions options;
  options.nodePort = static_cast<std::uint16_t>(node_.port());
  options.apiPort = taken.local_endpoint().port();
  stack_ = std::make_unique<Stack>("listen-failure", std::move(options));
  ASSERT_TRUE(stack_->startService(false)) << stack_->problem;
  ASSERT_FALSE(service().waitForLine("ListenAndServe: ", 30s).empty()) << service().output();
  const auto failed = std::chrono::steady_clock::now();
  EXPECT_EQ(service().waitFor(5s), 1);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's own work at exit (its reports of every thread) takes
  // about a second more; a hang would still take the 5 s above.
  EXPECT_LT(std::chrono::steady_clock::now() - failed, 3s);
#else
  EXPECT_LT(std::chrono::steady_clock::now() - failed, 1s);
#endif
}

}  // namespace
}  // namespace qel::e2e
