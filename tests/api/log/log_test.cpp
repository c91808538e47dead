/*
 * Follows log lines from the logging macro to their outputs. The first tests feed recording
 * outputs through the asynchronous writer or the function that writes one line to several outputs,
 * and look at order, loss and failure reports. The later ones use the process-wide log, first in
 * its start-up mode, then set up for serving with a console stream and a file, in text and JSON
 * style. Serving tests must stop the log before reading, because lines pass through a queue.
 */
#include "api/log/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api/log/json_line.hpp"
#include "api/log/line.hpp"
#include "api/log/queue.hpp"
#include "api/log/setup.hpp"
#include "api/log/style.hpp"
#include "log/fake_clock.hpp"
#include "log/temp_dir.hpp"
#include "support/log_capture.hpp"

namespace qel::api {
namespace {

using qel::test::LogCapture;

using testing::FakeClock;
using testing::TempDir;
using testing::utc;

// Records the lines it gets; fails while `failure` is set.
class RecordingOutput final : public LogOutput {
 public:
  // The journal and the mutex are shared by the outputs of a test, so the journal shows the order
  // of writes across outputs; both must outlive the output.
  RecordingOutput(std::string outputName, std::vector<std::string>& journal, std::mutex& m)
      : name_(std::move(outputName)), journal_(journal), mutex_(m) {}
  std::string_view name() const override { return name_; }
  Status write(const LogLine& line) override {
    std::lock_guard lock(mutex_);
    // A failed write leaves no trace in the journal, so the journal holds just the lines that were
    // accepted.
    if (!failure.empty()) return Error(failure);
    journal_.push_back(name_ + ":" + line.text);
    return okStatus();
  }
  // Tests set this before the writer is built or between direct writes, never while a writer
  // thread is running.
  std::string failure;

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  std::mutex& mutex_;
};

std::string readStream(std::FILE* stream) {
  std::fflush(stream);
  // The stream was just written to and stands at its end; reading needs the flush and the return
  // to the start.
  std::rewind(stream);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    out.append(buffer, got);
  return out;
}

TEST(AsyncLogWriter, WritesEachLineToEveryOutputInTurnAndReportsFailures) {
  std::vector<std::string> journal;
  std::vector<std::string> diagnostics;
  std::mutex m;
  auto console = std::make_unique<RecordingOutput>("console", journal, m);
  auto file = std::make_unique<RecordingOutput>("file", journal, m);
  // The writer takes over the owning pointer, but the object stays where it is, so this pointer
  // can still set the failure.
  RecordingOutput* failing = file.get();
  failing->failure = "disk full";
  FakeClock clock(utc(2021, 9, 30, 14, 5, 9, 123));
  {
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::move(console));
    outputs.push_back(std::move(file));
    AsyncLogWriter writer(std::move(outputs), clock, 1000, [&](std::string_view line) {
      std::lock_guard lock(m);
      diagnostics.emplace_back(line);
    });
    EXPECT_TRUE(writer.post({clock.now(), LogLevel::Error, "/x/a.cpp", 3, "boom"}));
    // Stopping writes out what was queued: "boom" is in the journal afterwards, while the post
    // that follows is refused.
    writer.stop();
    LogEntry late{clock.now(), LogLevel::Error, "a.cpp", 4, "late"};
    EXPECT_FALSE(writer.post(std::move(late)));
    EXPECT_EQ(late.message, "late");  // a refused entry stays with the caller
  }
  // Read without the lock, since the writer is gone at the end of the block above.
  EXPECT_THAT(journal,
              ::testing::ElementsAre("console:2021/09/30 14:05:09.123 [E] [a.cpp:3]  boom\n"));
  EXPECT_THAT(diagnostics,
              ::testing::ElementsAre("unable to WriteMsg to adapter:file,error:disk full"));
}

// A reader that has gone (standard output closed by `head`): one diagnostic,
// not one per line; the other output gets every line; a recovered output
// that fails again is reported again.
TEST(AsyncLogWriter, AnOutputThatKeepsFailingIsReportedOnceUntilItWritesAgain) {
  std::vector<std::string> journal;
  std::vector<std::string> diagnostics;
  std::mutex m;
  auto console = std::make_unique<RecordingOutput>("console", journal, m);
  auto file = std::make_unique<RecordingOutput>("file", journal, m);
  RecordingOutput* gone = console.get();
  const auto report = [&](std::string_view line) {
    std::lock_guard lock(m);
    diagnostics.emplace_back(line);
  };
  // Plain pointers for the direct call; the two owners above keep the objects alive through the
  // test.
  std::vector<LogOutput*> outputs{console.get(), file.get()};
  // Calls the output function on this thread, without queue or writer, so the results can be
  // checked straight after each line.
  const auto write = [&](const std::string& text) {
    writeToOutputs(outputs, LogLine{{}, LogLevel::Informational, text}, report);
  };
  gone->failure = "Broken pipe";
  for (int i = 0; i < 5; ++i) write("line " + std::to_string(i));
  EXPECT_THAT(diagnostics,
              ::testing::ElementsAre("unable to WriteMsg to adapter:console,error:Broken pipe"));
  EXPECT_THAT(journal, ::testing::ElementsAre("file:line 0", "file:line 1", "file:line 2",
                                              "file:line 3", "file:line 4"));
  // One successful write ends the silence. "gone again" then gives the second report and "still
  // gone" adds none, which makes two for the whole test.
  gone->failure.clear();
  write("back");
  gone->failure = "Broken pipe";
  write("gone again");
  write("still gone");
  EXPECT_EQ(diagnostics.size(), 2u);
}

TEST(AsyncLogWriter, ManyThreadsThroughASmallQueueLoseNothingAndKeepTheirOrder) {
  std::vector<std::string> journal;
  std::mutex m;
  FakeClock clock(utc(2021, 9, 30));
  constexpr int kThreads = 8;
  constexpr int kEach = 300;
  {
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<RecordingOutput>("file", journal, m));
    // Room for two entries against eight posting threads makes the queue fill up, so the test
    // covers posts that meet a full queue.
    AsyncLogWriter writer(std::move(outputs), clock, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          writer.post({clock.now(), LogLevel::Debug, "a.cpp", 1,
                       std::to_string(t) + " " + std::to_string(i)});
      });
    // The posting threads must finish before the writer is destroyed; the end of the block then
    // leaves the 8 times 300 lines, 2400, in the journal.
    for (auto& thread : threads) thread.join();
  }
  ASSERT_EQ(journal.size(), static_cast<std::size_t>(kThreads * kEach));
  // Holds the number expected next from each thread. Lines of different threads may mix freely,
  // but those of one thread must come as 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  const std::regex pattern(R"(\]  (\d+) (\d+)\n$)");
  for (const auto& line : journal) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, pattern)) << line;
    const int t = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), next[t]++);
  }
}

TEST(ProcessLog, StartUpModeWritesColouredLinesToStandardOutputAndCapturesPlainOnes) {
  LogCapture capture;
  ::testing::internal::CaptureStdout();
  // The macro records its own line number, so it must stay directly below this statement; anything
  // put between them breaks the expected position.
  const auto line = __LINE__ + 1;
  QEL_LOG(Critical, withValue("ListenAndServe:", "address in use"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string tail =
      " [log_test.cpp:" + std::to_string(line) + "]  ListenAndServe: address in use";
  const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} $)");
  // The stamp takes 24 bytes and the coloured tag 14: 7 for the colour code, 3 for the tag and 4
  // for the reset. The last 1 is the line feed. A wrong length stops the test here, before the
  // text is cut at offset 24.
  ASSERT_EQ(out.size(), 24 + 14 + tail.size() + 1) << out;
  EXPECT_TRUE(std::regex_match(out.substr(0, 24), stamp)) << out;
  EXPECT_EQ(out.substr(24), "\x1b[1;35m[C]\x1b[0m" + tail + "\n");
  // The capture gets the same stamp, but without colour codes and without the line feed.
  EXPECT_THAT(capture.lines(), ::testing::ElementsAre(out.substr(0, 24) + "[C]" + tail));
}

TEST(ProcessLog, CapturesEndWithTheirObject) {
  std::vector<std::string> outer;
  {
    LogCapture first;
    ::testing::internal::CaptureStdout();
    {
      // A second capture does not take lines away from the first: "one" reaches both, and "two"
      // the first alone.
      LogCapture second;
      QEL_LOG(Debug, "one");
      EXPECT_EQ(second.lines().size(), 1u);
    }
    QEL_LOG(Debug, "two");
    ::testing::internal::GetCapturedStdout();
    // Copied out because the capture ends with this block.
    outer = first.lines();
  }
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_TRUE(outer[1].ends_with("]  two"));
}

// The serving log into `dir` and `console`, stamped by `clock`.
ServingLogSettings servingSettings(const TempDir& dir, const FakeClock& clock, std::FILE* console) {
  ServingLogSettings settings;
  settings.file.directory = dir.path();
  // The settings borrow the clock and the console stream, so the caller must keep both until the
  // serving log has stopped.
  settings.file.clock = &clock;
  settings.file.midnightTimer = false;
  settings.console = console;
  return settings;
}

TEST(ProcessLog, ServingModeWritesConsoleAndFileThroughTheQueue) {
  TempDir dir;
  FakeClock clock(utc(2021, 9, 30, 14, 5, 9, 123));
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  const ServingLogSettings settings = servingSettings(dir, clock, console);
  ASSERT_TRUE(setUpLogForServing(settings).ok());
  // A second set-up is refused while the first is running, and the first goes on working, as the
  // line below shows.
  EXPECT_EQ(setUpLogForServing(settings).error().text(), "the log is already set up for serving");
  const auto line = __LINE__ + 1;
  QEL_LOG(Informational, withValue("节点已断开", "connection refused"));
  // Reading before this could miss the line while it is still in the queue. The stream is closed
  // further down, once nothing writes to it.
  stopLogForServing();
  const std::string position = "[log_test.cpp:" + std::to_string(line) + "]";
  EXPECT_EQ(dir.read("listener.log"),
            "2021/09/30 14:05:09.123 [I] " + position + "  节点已断开 connection refused\n");
  EXPECT_EQ(readStream(console), "2021/09/30 14:05:09.123 \x1b[1;34m[I]\x1b[0m " + position +
                                     "  节点已断开 connection refused\n");
  std::fclose(console);
}

TEST(ProcessLog, SetUpFailsWhenTheFileCannotBeOpened) {
  ServingLogSettings settings;
  settings.file.directory = "/nonexistent-qel-dir";
  settings.file.midnightTimer = false;
  auto status = setUpLogForServing(settings);
  ASSERT_FALSE(status.ok());
  // The file's open error comes through the set-up unchanged, with path and system message.
  EXPECT_EQ(status.error().text(),
            "open /nonexistent-qel-dir/listener.log: No such file or directory");
}

// Puts the default style back, whatever the test did.
class LogStyleTest : public ::testing::Test {
 protected:
  // The style belongs to the whole process, so a JSON or colour setting left behind would change
  // the lines of later tests.
  void TearDown() override { setLogStyle({}); }

  // One informational line through the serving log; what the console and
  // the file got.
  std::pair<std::string, std::string> logOneLine(std::string_view message) {
    // Sets up, logs one line and stops in one go, so each call starts with an empty directory and
    // stream and can follow a new style.
    TempDir dir;
    FakeClock clock(utc(2021, 9, 30, 14, 5, 9, 123));
    std::FILE* console = std::tmpfile();
    EXPECT_TRUE(setUpLogForServing(servingSettings(dir, clock, console)).ok());
    // Kept in a member for the caller, who needs the number to build the expected position. The
    // macro must stay directly below.
    line_ = __LINE__ + 1;
    QEL_LOG(Informational, message);
    stopLogForServing();
    // Both are read after the stop and before the directory disappears with this function.
    std::pair<std::string, std::string> out{readStream(console), dir.read("listener.log")};
    std::fclose(console);
    return out;
  }
  std::uint32_t line_ = 0;
};

// A file is not a terminal: "auto" leaves it without colour, as "never".
TEST_F(LogStyleTest, ColourOnStandardOutputFollowsLogColor) {
  struct Case {
    LogColor color;
    bool coloured;
  };
  for (const Case& c :
       {Case{LogColor::Always, true}, Case{LogColor::Auto, false}, Case{LogColor::Never, false}}) {
    // Set before the helper sets up the serving log.
    setLogStyle({c.color, LogFormat::Text});
    const auto [console, file] = logOneLine("节点已断开 connection refused");
    const std::string position = "[log_test.cpp:" + std::to_string(line_) + "]";
    const std::string plain =
        "2021/09/30 14:05:09.123 [I] " + position + "  节点已断开 connection refused\n";
    // The file stays plain under every colour setting, even when the console is coloured.
    EXPECT_EQ(file, plain);
    EXPECT_EQ(console, c.coloured ? "2021/09/30 14:05:09.123 \x1b[1;34m[I]\x1b[0m " + position +
                                        "  节点已断开 connection refused\n"
                                  : plain)
        << static_cast<int>(c.color);
  }
}

TEST_F(LogStyleTest, JsonWritesOneUncolouredObjectALineToBothOutputs) {
  // Colour is forced on to show that the JSON form ignores it: console and file get the same
  // bytes.
  setLogStyle({LogColor::Always, LogFormat::Json});
  const auto [console, file] = logOneLine("GetUseBalance err= rpc error: \"x\"\n\tnext\x01");
  const std::string expected =
      "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"I\",\"source\":\"log_test.cpp:" +
      std::to_string(line_) +
      "\",\"message\":\"GetUseBalance err= rpc error: \\\"x\\\"\\n\\tnext\\u0001\","
      "\"requestId\":\"\"}\n";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(console, expected);
}

TEST_F(LogStyleTest, PlainLinesTakeTheJsonFormToo) {
  const LocalTime time{2021, 9, 30, 14, 5, 9, 123};
  // A plain line has no level tag or position, so the level reads "plain" and the source is empty,
  // but the object keeps the same five keys.
  EXPECT_EQ(formatJsonPlainLine(time, "签名错误= bad\\key"),
            "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"plain\",\"source\":\"\","
            "\"message\":\"签名错误= bad\\\\key\",\"requestId\":\"\"}\n");
  // With a request id given, the last key carries it; the source is cut to the base name as in
  // text lines.
  EXPECT_EQ(formatJsonLogLine(time, LogLevel::Critical, "/src/api/http/server.cpp", 7, "x", "r-1"),
            "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"C\",\"source\":\"server.cpp:7\","
            "\"message\":\"x\",\"requestId\":\"r-1\"}\n");
}

}  // namespace
}  // namespace qel::api
