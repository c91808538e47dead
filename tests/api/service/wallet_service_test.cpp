// The service as main starts it, in this process: services one after the
// other, a stop while the dial waits, a listen failure, and the drain of a
// request held at the node.
#include "api/service/wallet_service.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/log/log.hpp"
#include "log/temp_dir.hpp"
#include "support/log_capture.hpp"
#include "wallet/fixture.hpp"

namespace qel::api {
namespace {

using qel::test::LogCapture;

using namespace std::chrono_literals;
using wallet_test::okBody;
using wallet_test::testServiceSettings;
using wallet_test::waitForTheFirstWatch;

// The lines of `text` that hold `part`, in order.
std::vector<std::string> linesWith(std::string_view text, std::string_view part) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.find(part) != std::string_view::npos) out.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out;
}

// A TCP port on 127.0.0.1 held open by a listener of its own.
class TakenPort {
 public:
  TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// One start of the service on a fake node, its log in a directory of its own.
struct ServiceRun {
  WalletService::Started start(const qel::test::FakeNode& node,
                               const std::vector<std::string>& settings = {},
                               std::stop_token stop = {}) {
    const auto read = testServiceSettings(node, logDirectory.path(), "prod", settings);
    if (!read) return WalletService::Started::Failed;
    return service->start(*read, stop, reload);
  }
  std::string log() const { return logDirectory.read("listener.log"); }

  testing::TempDir logDirectory;
  ReloadActions reload;
  std::unique_ptr<WalletService> service = std::make_unique<WalletService>();
};

// Drained or simply destroyed, a service leaves the process to the next:
// its log goes to its own file, its ports and watch loop are its own.
TEST(WalletService, ServicesOneAfterTheOtherEachServeWithTheirOwnLog) {
  qel::test::FakeNode node;
  qel::test::answerHeight(node, 42);
  for (int round = 1; round <= 4; ++round) {
    const bool drained = round % 2 == 1;
    ServiceRun run;
    ASSERT_EQ(run.start(node), WalletService::Started::Serving) << round;
    const WalletService& service = *run.service;
    ASSERT_TRUE(waitForTheFirstWatch(service));
    EXPECT_EQ(service.readiness().reason(), "") << round;
    EXPECT_EQ(test::TestClient(service.port()).get("/api/GetMaxBlock")->body(), okBody("42"));
    EXPECT_EQ(test::TestClient(service.adminPort()).get("/readyz")->result_int(), 200u);
    if (!drained) {
      run.service.reset();
      EXPECT_EQ(linesWith(run.log(), "HTTP server running on").size(), 2u)
          << "round " << round << ": the log did not go to this service's file";
      continue;
    }
    EXPECT_EQ(run.service->drain(), 0) << round;
    EXPECT_EQ(service.readiness().reason(), "draining");
    // The drain wrote the log out, its own two lines last.
    const std::string log = run.log();
    const auto lines = linesWith(log, "] ");
    ASSERT_GE(lines.size(), 2u) << log;
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("  stopping: draining the requests under way"))
        << log;
    EXPECT_TRUE(lines.back().ends_with("  service stopped")) << log;
  }
}

TEST(WalletService, AStopWhileTheDialWaitsEndsTheStartAsStopped) {
  qel::test::FakeNode node;
  node.stop();  // nothing answers on its port: the dial waits
  std::stop_source stop;
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  LogCapture log;
  ServiceRun run;
  EXPECT_EQ(run.start(node, {}, stop.get_token()), WalletService::Started::Stopped);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().back().ends_with("  service stopped")) << log.lines().back();
  EXPECT_EQ(run.service->port(), 0);
  EXPECT_EQ(run.service->drain(), 0);  // nothing to drain
}

TEST(WalletService, AListenFailureFailsTheStartAndHandsTheLogBack) {
  qel::test::FakeNode node;
  qel::test::answerHeight(node, 42);
  const TakenPort taken;
  {
    ServiceRun run;
    EXPECT_EQ(run.start(node, {"HTTPPort = " + std::to_string(taken.port())}),
              WalletService::Started::Failed);
    // The queued lines were written out, the listen error among them.
    EXPECT_EQ(linesWith(run.log(), "ListenAndServe: ").size(), 1u);
  }
  // The log is back in its start-up mode: the next service sets it up again.
  ServiceRun run;
  ASSERT_EQ(run.start(node), WalletService::Started::Serving);
  EXPECT_EQ(run.service->drain(), 0);
  EXPECT_EQ(linesWith(run.log(), "  service stopped").size(), 1u);
}

TEST(WalletService, TheDrainAnswersARequestHeldAtTheNode) {
  qel::test::FakeNode node;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool resumed = false;
  node.on<node::rpc::GetBlockByNum>([&](const message::req_block_by_number&) {
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait_for(lock, 10s, [&] { return resumed; });
    return message::resp_block();
  });
  ServiceRun run;
  ASSERT_EQ(run.start(node), WalletService::Started::Serving);
  WalletService& service = *run.service;

  test::TestClient client(service.port());
  client.send("GET /api/GetTxByBlock?blockNum=1 HTTP/1.1\r\nHost: t\r\n\r\n");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held; }));
  }
  auto drained = std::async(std::launch::async, [&service] { return service.drain(); });
  EXPECT_EQ(drained.wait_for(300ms), std::future_status::timeout) << "the drain did not wait";
  {
    std::lock_guard lock(mutex);
    resumed = true;
    changed.notify_all();
  }
  const auto reply = client.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result_int(), 200u);
  EXPECT_EQ(drained.get(), 0);
}

}  // namespace
}  // namespace qel::api
