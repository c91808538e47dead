/*
 * Checks how the log style, a colour choice and a format, shapes what reaches the console and the
 * log file. The fixture runs one message through a real start and stop of the serving log, with a
 * temporary stream as console and a fixed clock, so whole lines can be compared byte for byte. The
 * last test calls the JSON formatters directly. The style is process-wide state, set before the
 * log starts and reset after each fixture test.
 */
#include "api/log/style.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/log/json_line.hpp"
#include "api/log/log.hpp"
#include "api/log/setup.hpp"
#include "log/fake_clock.hpp"
#include "log/temp_dir.hpp"

namespace qel::api {
namespace {

using testing::FakeClock;
using testing::TempDir;
using testing::utc;

std::string readStream(std::FILE* stream) {
  // The stream was last written to, and C allows a read after a write only once the stream is
  // flushed or repositioned.
  std::fflush(stream);
  std::rewind(stream);
  std::string out;
  char buffer[4096];
  // Appending by count rather than as a C string keeps any NUL byte, and a read of 0 bytes ends
  // the loop.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    out.append(buffer, got);
  return out;
}

// Puts the default style back, whatever the test did.
class LogStyleTest : public ::testing::Test {
 protected:
  void TearDown() override { setLogStyle({}); }

  // One informational line through the serving log; what the console and
  // the file got.
  std::pair<std::string, std::string> logOneLine(std::string_view message) {
    TempDir dir;
    FakeClock clock(utc(2021, 9, 30, 14, 5, 9, 123));
    std::FILE* console = std::tmpfile();
    ServingLogSettings settings;
    settings.file.directory = dir.path();
    // The log gets the address of a local, so it has to be stopped before this method returns.
    settings.file.clock = &clock;
    settings.file.midnightTimer = false;
    settings.console = console;
    EXPECT_TRUE(setUpLogForServing(settings).ok());
    // The log line carries its source line, so this must stay directly above the QEL_LOG line.
    line_ = __LINE__ + 1;
    QEL_LOG(Informational, message);
    // Both outputs are read after the stop, so the log is finished with the stream and the file by
    // then.
    stopLogForServing();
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
    setLogStyle({c.color, LogFormat::Text});
    const auto [console, file] = logOneLine("节点已断开 connection refused");
    // Built after logOneLine, since that call sets line_.
    const std::string position = "[style_test.cpp:" + std::to_string(line_) + "]";
    const std::string plain =
        "2021/09/30 14:05:09.123 [I] " + position + "  节点已断开 connection refused\n";
    // The file stays uncoloured in each case, even under Always.
    EXPECT_EQ(file, plain);
    // The escapes wrap only the level tag; time, position and message are the same as in the plain
    // line.
    EXPECT_EQ(console, c.coloured ? "2021/09/30 14:05:09.123 \x1b[1;34m[I]\x1b[0m " + position +
                                        "  节点已断开 connection refused\n"
                                  : plain)
        << static_cast<int>(c.color);
  }
}

TEST_F(LogStyleTest, JsonWritesOneUncolouredObjectALineToBothOutputs) {
  // Always is set on purpose: the JSON format has to win over it.
  setLogStyle({LogColor::Always, LogFormat::Json});
  const auto [console, file] = logOneLine("GetUseBalance err= rpc error: \"x\"\n\tnext\x01");
  const std::string expected =
      "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"I\",\"source\":\"style_test.cpp:" +
      std::to_string(line_) +
      "\",\"message\":\"GetUseBalance err= rpc error: \\\"x\\\"\\n\\tnext\\u0001\","
      "\"requestId\":\"\"}\n";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(console, expected);
}

TEST_F(LogStyleTest, PlainLinesTakeTheJsonFormToo) {
  const LocalTime time{2021, 9, 30, 14, 5, 9, 123};
  EXPECT_EQ(formatJsonPlainLine(time, "签名错误= bad\\key"),
            "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"plain\",\"source\":\"\","
            "\"message\":\"签名错误= bad\\\\key\",\"requestId\":\"\"}\n");
  // The source keeps only the last part of the path, so /src/api/http/server.cpp and 7 give
  // server.cpp:7.
  EXPECT_EQ(formatJsonLogLine(time, LogLevel::Critical, "/src/api/http/server.cpp", 7, "x", "r-1"),
            "{\"time\":\"2021/09/30 14:05:09.123\",\"level\":\"C\",\"source\":\"server.cpp:7\","
            "\"message\":\"x\",\"requestId\":\"r-1\"}\n");
}

}  // namespace
}  // namespace qel::api
