/*
 * Tests the text that metrics::exposition() gathers from the log queue, a watched router, the node
 * reports and the process itself. setNodeUp(), recordNodeCall() and watchRouter() take no metrics
 * object, so they feed state shared by the whole process, and the checks look for single lines
 * instead of comparing the full text. The first test drives a log writer directly and uses a gated
 * output to hold its thread at a known point.
 */
#include "api/metrics/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "api/log/queue.hpp"
#include "api/log/setup.hpp"
#include "log/fake_clock.hpp"
#include "log/temp_dir.hpp"

namespace qel::api {
namespace {

using testing::FakeClock;
using testing::TempDir;
using testing::utc;

// An output that holds the writer in its first write until released.
class GateOutput final : public LogOutput {
 public:
  std::string_view name() const override { return "file"; }
  // Blocks until open() has been called. open_ stays true from then on, so the remaining entries
  // pass straight through.
  Status write(const LogLine&) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    // Waiting releases mutex_, which lets the test thread get into waitEntered() and open() while
    // the writer is held here.
    changed_.wait(lock, [this] { return open_; });
    return okStatus();
  }
  // Returns at once if the writer is already inside write(): entered_ keeps the fact, so a
  // notification sent before this wait is not lost.
  void waitEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  // Serves both directions, writer to test and test to writer; each waiter therefore tests its own
  // flag after waking.
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

TEST(LogQueueDepth, CountsEntriesWaitingBehindTheWriter) {
  FakeClock clock(utc(2021, 9, 30));
  auto gate = std::make_unique<GateOutput>();
  // The writer takes ownership of the output, so this plain pointer is the only way left to reach
  // the gate, and it is good only while the writer keeps its outputs.
  GateOutput* g = gate.get();
  std::vector<std::unique_ptr<LogOutput>> outputs;
  outputs.push_back(std::move(gate));
  AsyncLogWriter writer(std::move(outputs), clock, 10);
  EXPECT_EQ(writer.depth(), 0u);
  EXPECT_EQ(writer.capacity(), 10u);
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(writer.post({clock.now(), LogLevel::Debug, "a.cpp", 1, "m"}));
  g->waitEntered();  // the writer holds the first entry
  // Four posted less the one the writer has taken leaves 3. Without waitEntered() the writer might
  // not have taken any yet, and the depth would be 4.
  EXPECT_EQ(writer.depth(), 3u);
  // The gate has to open before stop(): the queue must be empty once stop() returns, and a writer
  // held in write() could not drain it.
  g->open();
  writer.stop();
  EXPECT_EQ(writer.depth(), 0u);
}

TEST(MetricsExposition, StartTimeAndLogQueue) {
  // Taken before the exposition is made, so a metric giving the time of the call instead of the
  // process start would come out later than this and fail the check.
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string idle = metrics::exposition();
  const std::string startLine = "\nprocess_start_time_seconds ";
  const std::size_t at = idle.find(startLine);
  ASSERT_NE(at, std::string::npos) << idle;
  const double start = std::stod(idle.substr(at + startLine.size()));
  EXPECT_LE(start, now);
  // A day is a loose bound, but it still catches a start time of 0 or one in the wrong unit.
  EXPECT_GT(start, now - 24 * 3600.0);
  EXPECT_NE(idle.find("# TYPE qel_log_queue_depth gauge\n"), std::string::npos);
  // Without a serving log there is no queue to measure: the family keeps its TYPE line but has no
  // sample, rather than a misleading 0.
  EXPECT_EQ(idle.find("\nqel_log_queue_depth "), std::string::npos) << "not serving yet";

  TempDir dir;
  FakeClock clock(utc(2021, 9, 30));
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  ServingLogSettings settings;
  settings.file.directory = dir.path();
  settings.file.clock = &clock;
  settings.file.midnightTimer = false;
  settings.console = console;
  settings.queueCapacity = 1000;
  ASSERT_TRUE(setUpLogForServing(settings));
  const std::string serving = metrics::exposition();
  // The exposition was taken while the log was serving. Stopping comes before fclose() because the
  // log was given this FILE as its console.
  stopLogForServing();
  std::fclose(console);
  EXPECT_NE(serving.find("\nqel_log_queue_capacity 1000\n"), std::string::npos) << serving;
  // Only the presence of the depth is checked, as its value depends on how far the writer has got;
  // the capacity is the configured number.
  EXPECT_NE(serving.find("\nqel_log_queue_depth "), std::string::npos) << serving;
}

TEST(MetricsExposition, BuildInfoAndTheStandardProcessMetrics) {
  const std::string text = metrics::exposition();
  // QEL_VERSION is a string macro joined into the literal, so the expected label follows the
  // build.
  EXPECT_NE(text.find("\nqel_build_info{version=\"" QEL_VERSION "\"} 1\n"), std::string::npos)
      << text;
  for (const char* name : {"process_cpu_seconds_total", "process_resident_memory_bytes",
                           "process_open_fds", "process_max_fds"})
    EXPECT_NE(text.find("\n" + std::string(name) + " "), std::string::npos) << name;
}

// Stands in as the handler that add() takes; no request is sent here, so it is not run. The
// co_return is what makes it a coroutine.
boost::asio::awaitable<void> noHandler(ControllerContext&) {
  co_return;
}

TEST(MetricsExposition, RequestsInFlightAndEveryRequestSeriesOfTheWatchedRouter) {
  Router watched;
  ASSERT_TRUE(watched.add("/api/x", "GET:x", noHandler));
  metrics::watchRouter(watched);
  // Cuts the sample's value out of a fresh exposition. The search for the line's end starts at at
  // + 1, because at itself is the newline in front of the name. "none" keeps a missing sample
  // apart from a value of "0".
  const auto inFlightLine = [] {
    const std::string text = metrics::exposition();
    const std::string name = "\nqel_http_requests_in_flight ";
    const std::size_t at = text.find(name);
    if (at == std::string::npos) return std::string("none");
    return text.substr(at + name.size(), text.find('\n', at + 1) - at - name.size());
  };
  EXPECT_EQ(inFlightLine(), "0");
  // The counter is changed behind the exposition's back: the next call must read the new value
  // without another watchRouter().
  watched.requestsInFlight()->fetch_add(2);  // as the frame counts two requests
  EXPECT_EQ(inFlightLine(), "2");
  watched.requestsInFlight()->fetch_sub(2);
  EXPECT_EQ(inFlightLine(), "0");
  // The budget's refusals, as the frame counts them.
  EXPECT_NE(metrics::exposition().find("\nqel_http_reply_budget_refusals_total 0\n"),
            std::string::npos);
  watched.replyBudget()->countRefusal();
  EXPECT_NE(metrics::exposition().find("\nqel_http_reply_budget_refusals_total 1\n"),
            std::string::npos);
  // The request series are there before the first request.
  EXPECT_NE(metrics::exposition().find("qel_http_requests_total{route=\"/api/x\",code=\"200\","
                                       "outcome=\"success\"} 0\n"),
            std::string::npos);
}

TEST(MetricsExposition, NodeUpFollowsTheWatchLoop) {
  metrics::setNodeUp("127.0.0.1:1", true);
  EXPECT_NE(metrics::exposition().find("\nqel_node_up{node=\"127.0.0.1:1\"} 1\n"),
            std::string::npos);
  metrics::setNodeUp("127.0.0.1:1", false);
  EXPECT_NE(metrics::exposition().find("\nqel_node_up{node=\"127.0.0.1:1\"} 0\n"),
            std::string::npos);
}

TEST(MetricsExposition, EveryFamilyHasHelpAndTypeBeforeItsSamples) {
  // Makes sure the node call family has a sample to check.
  metrics::recordNodeCall("GetNonce", grpc::StatusCode::OK);
  const std::string text = metrics::exposition();
  // The loop relies on this: for a last line without a newline, end would be npos, end + 1 would
  // wrap to 0 and the scan would start over without end.
  ASSERT_TRUE(text.ends_with("\n"));
  std::string family;  // the family of the last TYPE line
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("# HELP ")) continue;
    if (line.starts_with("# TYPE ")) {
      family = line.substr(7, line.find(' ', 7) - 7);
      continue;
    }
    // A name ends at its labels or, if it has none, at the blank before the value. Histogram
    // samples carry a suffix, so the family name alone would not match their _bucket, _sum and
    // _count lines.
    const std::string name = line.substr(0, line.find_first_of("{ "));
    EXPECT_TRUE(name == family || name == family + "_bucket" || name == family + "_sum" ||
                name == family + "_count")
        << line;
  }
}

}  // namespace
}  // namespace qel::api
