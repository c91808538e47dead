/*
 * Drives a file log writer over a temporary directory and a settable clock, and checks what it
 * leaves on disk: contents, names, permissions and counts. The fixture's tests force a rotation by
 * moving the clock or by filling the file to a limit, then compare the live file with the rotated
 * one. Limits are checked before a message goes in, so a file can pass its size limit by one
 * message and the next message rotates it. The remaining tests call the clean-up function directly
 * and open a writer on a missing directory.
 */
#include "api/log/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/log/line.hpp"
#include "log/fake_clock.hpp"
#include "log/temp_dir.hpp"

namespace qel::api {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;
using testing::TempDir;
using testing::utc;

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  // The mask drops the file type and keeps the permission bits. A file that cannot be examined
  // gives 0, which matches none of the modes expected below.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Owns the directory, the clock and the collected diagnostics that a writer refers to. Writers are
// locals of the test bodies, so they are gone before these members are destroyed.
class FileLogWriterTest : public ::testing::Test {
 protected:
  FileLogSettings settings() {
    FileLogSettings s;
    s.directory = dir.path();
    s.clock = &clock;
    // Without the timer thread, a rotation can come only from a write or from an explicit
    // rotateIfDue, which keeps the tests deterministic.
    s.midnightTimer = false;
    s.diagnostics = [this](std::string_view line) { diagnostics.emplace_back(line); };
    return s;
  }

  // A failed open is recorded as a test failure with its error text, and the caller gets null.
  std::unique_ptr<FileLogWriter> open(FileLogSettings s) {
    auto writer = FileLogWriter::open(std::move(s));
    EXPECT_TRUE(writer.ok()) << (writer.ok() ? "" : writer.error().text());
    return writer.ok() ? std::move(writer).value() : nullptr;
  }
  std::unique_ptr<FileLogWriter> open() { return open(settings()); }

  // A line stamped with the clock's present time.
  LogLine line(std::string_view message) const {
    LogLine l;
    // The stamp is fixed at this call. A test that moves the clock must therefore build the
    // expected text before moving it.
    l.time = clock.local(clock.now());
    l.level = LogLevel::Informational;
    l.text = formatLogLine(l.time, l.level, "node_watch.cpp", 17, message);
    return l;
  }

  void write(FileLogWriter& writer, std::string_view message) const {
    auto status = writer.write(line(message));
    EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().text());
  }

  TempDir dir;
  FakeClock clock{utc(2021, 9, 30, 14, 5, 9, 123)};
  std::vector<std::string> diagnostics;
};

TEST_F(FileLogWriterTest, WritesPlainLinesToAFreshFileWithItsPermissions) {
  // A mask of 077 would cut a requested 0660 down to 0600, so the 0660 expected below shows that
  // the mode does not depend on the process's mask.
  const mode_t old = ::umask(077);
  auto writer = open();
  ::umask(old);
  write(*writer, "节点已断开 connection refused");
  EXPECT_EQ(dir.read("listener.log"),
            "2021/09/30 14:05:09.123 [I] [node_watch.cpp:17]  节点已断开 connection refused\n");
  EXPECT_EQ(modeOf(dir.path() / "listener.log"), 0660u);
  EXPECT_EQ(writer->lines(), 1u);
}

TEST_F(FileLogWriterTest, AppendsToAnExistingFileAndCountsItsLineFeeds) {
  // Three, three and five letters plus two line feeds make 13 bytes. The unfinished "three" does
  // not count as a line, so the count starts at 2 and the new message makes it 3.
  dir.write("listener.log", "one\ntwo\nthree");
  auto writer = open();
  EXPECT_EQ(writer->lines(), 2u);
  EXPECT_EQ(writer->size(), 13u);
  write(*writer, "x");
  EXPECT_EQ(dir.read("listener.log").substr(0, 13), "one\ntwo\nthree");
  EXPECT_EQ(writer->lines(), 3u);
}

TEST_F(FileLogWriterTest, FileHolding9999LinesRotatesBeforeTheSecondMessage) {
  // The first message brings the file to 10000 lines, which does not rotate it yet; the second
  // finds the limit reached and rotates before it is written.
  dir.write("listener.log", std::string(9999, '\n'));
  auto writer = open();
  write(*writer, "first");
  EXPECT_FALSE(fs::exists(dir.path() / "listener.2021-09-30.001.log"));
  write(*writer, "second");
  const std::string rotated = dir.read("listener.2021-09-30.001.log");
  EXPECT_EQ(std::count(rotated.begin(), rotated.end(), '\n'), 10000);
  EXPECT_NE(rotated.find("first\n"), std::string::npos);
  // A rotated file becomes read-only, while the new live file gets the same mode as a first one.
  EXPECT_EQ(modeOf(dir.path() / "listener.2021-09-30.001.log"), 0440u);
  EXPECT_EQ(dir.read("listener.log"), line("second").text);
  EXPECT_EQ(modeOf(dir.path() / "listener.log"), 0660u);
  EXPECT_EQ(writer->lines(), 1u);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(FileLogWriterTest, MessageCrossingTheSizeIsWrittenWholeAndTheNextGoesToANewFile) {
  // The formatted line is 250 bytes long: 50 around the message of 200. It takes the file from
  // 511990 to 512240 bytes, across the size limit, and is not split.
  dir.write("listener.log", std::string(511990, 'x'));
  auto writer = open();
  const std::string big(200, 'y');
  write(*writer, big);
  EXPECT_EQ(writer->size(), 511990u + line(big).text.size());
  EXPECT_EQ(dir.read("listener.log").substr(511990), line(big).text);
  write(*writer, "next");
  EXPECT_EQ(dir.read("listener.2021-09-30.001.log").size(), 511990u + line(big).text.size());
  EXPECT_EQ(dir.read("listener.log"), line("next").text);
}

TEST_F(FileLogWriterTest, RotatesWhenTheDayOfTheMonthChanges) {
  auto writer = open();
  // Both expected texts are taken while the clock still stands at the moment of their write.
  std::string expected = line("on the 30th").text;
  write(*writer, "on the 30th");
  clock.set(utc(2021, 9, 30, 23, 59, 59, 999));
  expected += line("still the 30th").text;
  write(*writer, "still the 30th");
  EXPECT_FALSE(fs::exists(dir.path() / "listener.2021-10-01.001.log"));
  // One millisecond past midnight the stamp's day goes from 30 to 1, which is enough to rotate.
  clock.set(utc(2021, 10, 1, 0, 0, 0, 1));
  write(*writer, "on the 1st");
  // The rotated file is named after the moment of rotation.
  EXPECT_EQ(dir.read("listener.2021-10-01.001.log"), expected);
  EXPECT_EQ(dir.read("listener.log"), line("on the 1st").text);
}

// The queue may hand over a line stamped before midnight after midnight has
// passed: the line decides whether the day changed, the clock names the file.
TEST_F(FileLogWriterTest, ALineStampedBeforeMidnightRotatesUnderTheDateOfTheRotation) {
  auto s = settings();
  // With a limit of one line, each message after the first finds the file full and rotates it.
  s.maxLines = 1;
  auto writer = open(s);
  const std::string first = line("first").text;
  write(*writer, "first");
  clock.set(utc(2021, 9, 30, 23, 59, 59, 999));
  // Stamped on the 30th like the line already in the file, so the day check sees no change and the
  // rotation comes from the line limit alone. The clock has reached the 1st by then, hence the
  // name with 2021-10-01.
  const LogLine late = line("stamped on the 30th");
  clock.set(utc(2021, 10, 1, 0, 0, 0, 1));
  ASSERT_TRUE(writer->write(late).ok());  // the line count rotates
  EXPECT_FALSE(fs::exists(dir.path() / "listener.2021-09-30.001.log"));
  EXPECT_EQ(dir.read("listener.2021-10-01.001.log"), first);
  EXPECT_EQ(dir.read("listener.log"), late.text);
}

TEST_F(FileLogWriterTest, OnlyTheDayOfTheMonthCounts) {
  auto writer = open();
  // From 30 September to 30 October the day number stays 30, so no rotation is due although a
  // month has passed.
  clock.set(utc(2021, 10, 30));
  write(*writer, "a month later, same day of the month");
  EXPECT_FALSE(fs::exists(dir.path() / "listener.2021-10-30.001.log"));
}

TEST_F(FileLogWriterTest, SequenceNumbersCountUpWithinADayAndRestartTheNextDay) {
  auto s = settings();
  s.maxLines = 1;
  auto writer = open(s);
  write(*writer, "a");
  write(*writer, "b");  // rotation 001
  write(*writer, "c");  // rotation 002
  EXPECT_EQ(dir.read("listener.2021-09-30.001.log"), line("a").text);
  EXPECT_EQ(dir.read("listener.2021-09-30.002.log"), line("b").text);
  // Taken before the clock moves, since "c" was stamped on the 30th. Writing "d" on the 1st then
  // rotates "c" out as number 001 of the new day.
  const std::string lineC = line("c").text;
  clock.set(utc(2021, 10, 1));
  write(*writer, "d");
  EXPECT_EQ(dir.read("listener.2021-10-01.001.log"), lineC);
  EXPECT_EQ(dir.read("listener.log"), line("d").text);
}

// A day that has used every rotation number: the oldest file of the day
// (by its last change, here number 500) makes room for the next, so that
// listener.log keeps to its bound, and each rotation reports once.
TEST_F(FileLogWriterTest, WhenAll999NamesAreTakenTheOldestFileOfTheDayMakesRoom) {
  const auto nameOf = [](int n) {
    char name[64];
    std::snprintf(name, sizeof name, "listener.2021-09-30.%03d.log", n);
    return std::string(name);
  };
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (int n = 1; n <= 999; ++n) {
    const fs::path file = dir.write(nameOf(n), "old " + std::to_string(n) + "\n");
    // Spreads the change times so that age does not follow the number: 500 gets (500 + 499) % 999
    // = 0 and is the oldest, 501 gets 1, and 499 gets 998 and is the newest. With the base an hour
    // back, all of them lie in the past.
    fs::last_write_time(file, base + std::chrono::seconds((n + 499) % 999));
  }
  dir.write("listener.2021-09-29.001.log", "the day before\n");
  // Older than every file of the day, yet it must survive: room is made among the files of the
  // rotation's own day.
  fs::last_write_time(dir.path() / "listener.2021-09-29.001.log", base - std::chrono::hours(24));
  auto s = settings();
  s.maxLines = 1;
  auto writer = open(s);
  const char* const messages[] = {"a", "b", "c", "d"};
  // Four messages at one line a file make three rotations, which take over the names 500, 501 and
  // 502. A file just rotated has a fresh change time, so the next rotation does not pick it again.
  for (const char* message : messages) write(*writer, message);

  EXPECT_EQ(dir.read(nameOf(500)), line("a").text);
  EXPECT_EQ(dir.read(nameOf(501)), line("b").text);
  EXPECT_EQ(dir.read(nameOf(502)), line("c").text);
  EXPECT_EQ(dir.read(nameOf(503)), "old 503\n");
  EXPECT_EQ(dir.read(nameOf(499)), "old 499\n");
  EXPECT_EQ(dir.read("listener.2021-09-29.001.log"), "the day before\n");
  EXPECT_EQ(dir.read("listener.log"), line("d").text);
  EXPECT_EQ(writer->lines(), 1u);
  ASSERT_EQ(diagnostics.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(diagnostics[static_cast<std::size_t>(i)],
              "FileLogWriter(\"listener.log\"): Rotate: all 999 log numbers of the day are "
              "taken: removed the oldest, " +
                  nameOf(500 + i));
  // Counts by the day's prefix, which leaves out the live file and the file of the day before.
  // Replacing a file keeps the total at 999.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    files += entry.path().filename().string().starts_with("listener.2021-09-30.");
  EXPECT_EQ(files, 999u);
}

TEST_F(FileLogWriterTest, AFailedRenameIsReportedAndLoggingGoesOn) {
  auto s = settings();
  s.maxLines = 1;
  auto writer = open(s);
  write(*writer, "a");
  // Renaming needs write permission on the directory, but writing to the file already open does
  // not. The rotation therefore fails while "b" can still be appended to the same file.
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
  const bool canStillRename = ::geteuid() == 0;  // root ignores directory permissions
  write(*writer, "b");
  // Restored before any check can leave the test, so that the directory can be emptied again.
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
  if (canStillRename) GTEST_SKIP() << "running as root";
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_TRUE(diagnostics[0].starts_with("FileLogWriter(\"listener.log\"): Rotate: rename "))
      << diagnostics[0];
  EXPECT_EQ(dir.read("listener.log"), line("a").text + line("b").text);
}

TEST_F(FileLogWriterTest, TimerActionRotatesOnlyWhenDue) {
  auto writer = open();
  const std::string lineA = line("a").text;
  write(*writer, "a");
  writer->rotateIfDue();
  EXPECT_FALSE(fs::exists(dir.path() / "listener.2021-09-30.001.log"));
  // Exactly midnight already counts as the new day. The rotation happens with no message waiting,
  // so the new live file reads empty.
  clock.set(utc(2021, 10, 1, 0, 0, 0));
  writer->rotateIfDue();
  EXPECT_EQ(dir.read("listener.2021-10-01.001.log"), lineA);
  EXPECT_EQ(dir.read("listener.log"), "");
}

TEST_F(FileLogWriterTest, MidnightTimerRotatesAfterLocalMidnight) {
  // Starts 100 milliseconds before midnight and runs with real time, so the writer's own timer has
  // to fire. It is declared before the writer, which holds a pointer to it.
  FakeClock flowing(utc(2021, 9, 30, 23, 59, 59, 900), /*flowing=*/true);
  auto s = settings();
  s.clock = &flowing;
  s.midnightTimer = true;
  auto writer = open(s);
  ASSERT_TRUE(writer->write(line("before midnight")).ok());
  const fs::path rotated = dir.path() / "listener.2021-10-01.001.log";
  // Polls for up to 2000 times 10 milliseconds, 20 seconds, so a slow machine does not fail the
  // test and a fast one does not wait.
  for (int i = 0; i < 2000 && !fs::exists(rotated); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(rotated));
  EXPECT_NE(dir.read("listener.2021-10-01.001.log").find("before midnight"), std::string::npos);
}

TEST_F(FileLogWriterTest, RotationRemovesOldLogFilesInTheBackground) {
  const fs::path old = dir.write("sub/listener.2021-09-01.001.log", "old");
  // Keeps the change time of its creation, so it counts as new whatever date its name bears.
  const fs::path recent = dir.write("listener.2021-09-29.001.log", "recent");
  const fs::path other = dir.write("other.log", "other");
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  // The files' change times come from the real clock, so the writer's clock must show the real
  // present too; the fixture's moment in 2021 would lie before them.
  FakeClock real(std::chrono::system_clock::now());
  auto s = settings();
  s.clock = &real;
  s.maxLines = 1;
  {
    auto writer = open(s);
    ASSERT_TRUE(writer->write(line("a")).ok());
    ASSERT_TRUE(writer->write(line("b")).ok());  // rotation starts the clean-up
  }                                              // the writer waits for its clean-up when it goes
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(dir.path() / "listener.log"));
}

TEST(RemoveOldLogFiles, MatchesNamesAndAgeAndSparesTheLiveFile) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  // One day past the limit of seven, so age would remove every file here and the name alone
  // decides what stays.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"listener.2021-09-01.001.log", false},  // removed
      {"a/b/listener.x.log", false},           // below a subdirectory: removed
      {"listener.log", true},                  // the live file
      {"listener.2021-09-01.001.txt", true},   // other ending
      {"xlistener.log", true},                 // other beginning
  };
  for (const auto& [name, kept] : cases) fs::last_write_time(dir.write(name, "x"), old);
  removeOldLogFiles(dir.path(), "listener", ".log", std::chrono::hours(24 * 7), now,
                    dir.path() / "listener.log");
  for (const auto& [name, kept] : cases) EXPECT_EQ(fs::exists(dir.path() / name), kept) << name;
}

TEST(RemoveOldLogFiles, KeepsFilesYoungerThanTheAge) {
  TempDir dir;
  // The name's date is long past, but the change time is six days old, within the limit of seven:
  // the age comes from the file, not from its name.
  const fs::path file = dir.write("listener.2021-09-01.001.log", "x");
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 6));
  removeOldLogFiles(dir.path(), "listener", ".log", std::chrono::hours(24 * 7),
                    std::chrono::system_clock::now(), dir.path() / "listener.log");
  EXPECT_TRUE(fs::exists(file));
}

TEST(FileLogWriterOpen, FailsForAMissingDirectory) {
  FileLogSettings s;
  s.directory = "/nonexistent-qel-dir/x";
  s.midnightTimer = false;
  auto writer = FileLogWriter::open(s);
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error().text(),
            "open /nonexistent-qel-dir/x/listener.log: No such file or directory");
}

}  // namespace
}  // namespace qel::api
