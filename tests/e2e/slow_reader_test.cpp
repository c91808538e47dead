// Clients that ask for a block's listing and never read it, as many as the
// reply budget cannot hold (the kernel's send buffers bounded, so that the
// replies stay with the service): the service's memory stays near its budget,
// requests past it are answered 503, a small query is still answered, and
// once the readers go the listing is served again. The node is an
// in-process fake node, so that its memory is not the service's.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_block.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "http_get.hpp"
#include "stack.hpp"
#include "support/fake_node.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBudget = 32 * 1024 * 1024;
constexpr int kReaders = 300;
const std::string kListing = "/api/GetTxByBlock?blockNum=1000";

// The process's peak resident memory, in bytes.
std::size_t peakResident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// A connection that has sent its request and reads nothing until asked.
class SlowReader {
 public:
  explicit SlowReader(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int small = 4096;  // the service's writes stall soon
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string request = "GET " + kListing + " HTTP/1.1\r\nHost: t\r\n\r\n";
    connected_ = connected_ && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                                   static_cast<ssize_t>(request.size());
  }
  ~SlowReader() { ::close(fd_); }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  bool connected() const { return connected_; }
  // The status of the reply, from its first bytes; 0 when none came.
  int status() {
    timeval wait{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char head[16] = {};
    std::size_t got = 0;
    while (got < 12) {
      const ssize_t n = ::recv(fd_, head + got, 12 - got, 0);
      if (n <= 0) return 0;
      got += static_cast<std::size_t>(n);
    }
    return std::atoi(head + 9);
  }

 private:
  int fd_;
  bool connected_ = false;
};

class SlowReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain::setUpChainLibrary();
    chain::SetNetWork("mainnet");
  }

  void SetUp() override {
    auto block = bench::lookupBlock(1000);
    ASSERT_TRUE(block) << block.error().text();
    const Bytes bytes = block->Serialize();
    message::resp_block answer;
    answer.set_data(std::string(bytes.begin(), bytes.end()));
    node_.on<node::rpc::GetBlockByNum>(
        [answer](const message::req_block_by_number&) { return answer; });
    test::answerHeight(node_, 1000);
    StackOptions options;
    options.nodeTarget = node_.target();
    // The kernel takes 64 KiB of each reply: the rest stays with the
    // service, charged to the budget, until the reader reads it.
    options.serviceConfig = {"HTTPReplyBudgetBytes = " + std::to_string(kBudget),
                             "HTTPSendBufferBytes = 65536"};
    stack_ = std::make_unique<Stack>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), std::move(options));
    ASSERT_TRUE(stack_->startService()) << stack_->problem;
  }

  int get(const std::string& target) {
    return httpGet("127.0.0.1", stack_->apiPort(), target).status;
  }

  test::FakeNode node_;
  std::unique_ptr<Stack> stack_;
};

TEST_F(SlowReaders, HoldTheServiceToItsBudgetAndGoWithoutATrace) {
  // Served once: the listing's size is known, the service's memory warm.
  ASSERT_EQ(get(kListing), 200);
  const std::size_t before = peakResident(stack_->service()->pid());
  ASSERT_GT(before, 0u);

  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<SlowReader>(stack_->apiPort()));
    ASSERT_TRUE(readers.back()->connected()) << "reader " << i;
  }
  // Every request has been dispatched and either holds its reply or has
  // been refused after its wait.
  std::this_thread::sleep_for(3s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/api/GetMaxBlock"), 200) << "a small query while the budget is held";
  // Not held until the readers' writes time out (30 s); under the
  // sanitizers, beside the listings being built, it may take a few seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  const std::size_t during = peakResident(stack_->service()->pid());

  std::map<int, int> statuses;
  for (auto& reader : readers) ++statuses[reader->status()];
  EXPECT_GT(statuses[200], 0) << "the budget let some listings through";
  EXPECT_GT(statuses[503], 0) << "the budget refused none";
  EXPECT_EQ(statuses[200] + statuses[503], kReaders) << "some readers got neither";
  readers.clear();

// The sanitizers keep memory of their own (quarantine, shadow): no figure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)during;
  (void)before;
#else
  // Without the budget 300 such readers take about 300 MiB; the service
  // may hold up to about twice the budget at its peak: the node's answers
  // while they are read, the replies, and what the allocator keeps.
  EXPECT_LT(during - before, 2 * kBudget + 16 * 1024 * 1024)
      << "peak grew from " << before << " to " << during << " bytes";
#endif

  // The readers gone, their charges go with them.
  bool served = false;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       !served && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
    served = get(kListing) == 200;
  EXPECT_TRUE(served) << "the listing is not served after the readers went";
}

}  // namespace
}  // namespace qel::e2e
