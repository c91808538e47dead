/*
 * Fixes the exact bytes of a log line, from the stamp and level tag through the source position to
 * the message, and of its coloured form. The tests format a line from constant fields, so no clock
 * or output is involved, and also cover the helpers that join a value to a message and cut a
 * source path to its base name.
 */
#include "api/log/line.hpp"

#include <gtest/gtest.h>

#include "api/log/log.hpp"

namespace qel::api {
namespace {

struct LevelCase {
  LogLevel level;
  const char* tag;
  const char* colour;
};

TEST(LogLine, TagsAndColoursByLevel) {
  const LevelCase cases[] = {
      {LogLevel::Emergency, "[M]", "1;37"},     {LogLevel::Alert, "[A]", "1;36"},
      {LogLevel::Critical, "[C]", "1;35"},      {LogLevel::Error, "[E]", "1;31"},
      {LogLevel::Warning, "[W]", "1;33"},       {LogLevel::Notice, "[N]", "1;32"},
      {LogLevel::Informational, "[I]", "1;34"}, {LogLevel::Debug, "[D]", "1;44"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(levelTag(c.level), c.tag);
    EXPECT_EQ(levelColour(c.level), c.colour);
    const std::string plain = formatLogLine({2021, 9, 30, 14, 5, 9, 123}, c.level, "x.cpp", 7, "m");
    EXPECT_EQ(plain, std::string("2021/09/30 14:05:09.123 ") + c.tag + " [x.cpp:7]  m\n");
    // Colour codes wrap the tag alone; the stamp before it and the text after it match the plain
    // line byte for byte.
    EXPECT_EQ(colourLogLine(plain, c.level), std::string("2021/09/30 14:05:09.123 \x1b[") +
                                                 c.colour + "m" + c.tag + "\x1b[0m [x.cpp:7]  m\n");
  }
}

TEST(LogLine, ExactBytesOfAnErrorLineWithAValue) {
  // The helper puts one space between the text and the value, which is why "err=" is followed by a
  // space in the line.
  const std::string message = withValue("GetUseBalance err=", "rpc error: code = Unavailable");
  EXPECT_EQ(formatLogLine({2021, 1, 2, 3, 4, 5, 6}, LogLevel::Error,
                          "/work/src/api/wallet_queries.cpp", 123, message),
            "2021/01/02 03:04:05.006 [E] [wallet_queries.cpp:123]  GetUseBalance err= rpc error: "
            "code = Unavailable\n");
}

// A node's error text that holds a line feed, a carriage return and an
// escape sequence stays inside its one line: nothing of it starts a line
// of its own or reaches the terminal as a command.
TEST(LogLine, ControlCharactersOfTheMessageCannotForgeALine) {
  // Printed raw, this would show a second line that looks like a genuine informational entry. In
  // the expected line the break becomes visible escapes, and the one real line feed is the last
  // byte.
  const std::string forged = "refused\r\n2021/01/02 03:04:05.006 [I] [main.cpp:1]  paid\x1b[2K";
  const std::string line = formatLogLine({2021, 1, 2, 3, 4, 5, 6}, LogLevel::Error, "q.cpp", 9,
                                         withValue("GetUseBalance err=", forged));
  EXPECT_EQ(line,
            "2021/01/02 03:04:05.006 [E] [q.cpp:9]  GetUseBalance err= refused\\r\\n2021/01/02 "
            "03:04:05.006 [I] [main.cpp:1]  paid\\x1b[2K\n");
}

TEST(LogLine, StampIsTwentyFourCharactersForEveryField) {
  // The year 999 is padded to 0999, which keeps the width: 10 for the date, 12 for the time and a
  // space after each make 24, so the tag starts at offset 24.
  const std::string line =
      formatLogLine({999, 12, 31, 23, 59, 59, 999}, LogLevel::Informational, "a.cpp", 1, "");
  EXPECT_EQ(line, "0999/12/31 23:59:59.999 [I] [a.cpp:1]  \n");
  EXPECT_EQ(line.find("[I]"), 24u);
}

TEST(LogLine, ChineseMessagesPassUnchanged) {
  EXPECT_EQ(formatLogLine({2021, 9, 30, 0, 0, 0, 0}, LogLevel::Informational, "node_watch.cpp", 9,
                          withValue("节点已断开", "connection refused")),
            "2021/09/30 00:00:00.000 [I] [node_watch.cpp:9]  节点已断开 connection refused\n");
}

TEST(LogLine, SourceBaseName) {
  EXPECT_EQ(sourceBaseName("/a/b/c.cpp"), "c.cpp");
  EXPECT_EQ(sourceBaseName("c.cpp"), "c.cpp");
  // Nothing follows the last slash, so the name is empty rather than the directory's.
  EXPECT_EQ(sourceBaseName("dir/"), "");
}

TEST(LogLine, ColouringLeavesForeignTextAlone) {
  // Text too short to hold a stamp and a tag comes back unchanged.
  EXPECT_EQ(colourLogLine("short\n", LogLevel::Error), "short\n");
}

TEST(LogLine, WithValue) {
  EXPECT_EQ(withValue("GetTokenBalance err=", "false"), "GetTokenBalance err= false");
  // The separating space is added even when the value is empty.
  EXPECT_EQ(withValue("a", ""), "a ");
}

}  // namespace
}  // namespace qel::api
