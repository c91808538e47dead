/*
 * Checks how a process's CPU and memory figures are read from a /proc stat line and how they are
 * written as metrics. The parser gets made-up lines, so its results are compared exactly. The
 * writer runs on the live test process, so its figures are only bounded from below, except for the
 * start time, which the test passes in.
 */
#include "api/metrics/process_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::api::metrics {
namespace {

// A line of /proc/<pid>/stat as Linux 6 writes it (52 fields); utime 250,
// stime 50, vsize 104857600, rss 2560 pages.
std::string statLine(const std::string& command) {
  // The command stands unescaped ahead of the fields that are read, so a blank inside it would
  // shift every later field if the line were simply split at blanks.
  return "4242 (" + command +
         ") S 1 4242 4242 0 -1 4194560 1000 0 0 0 250 50 0 0 20 0 9 0 123456 104857600 2560 "
         "18446744073709551615 1 1 0 0 0 0 0 4096 17640 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

TEST(ParseProcStat, ReadsCpuAndMemoryFields) {
  // Command names may hold blanks and parentheses; the last ")" ends them.
  for (const std::string command : {"qel-wallet-api", "a b", "x) (y", ")"}) {
    // With 100 ticks per second and pages of 4096 bytes, (250 + 50) / 100 gives 3.0 seconds and
    // 2560 pages give 10485760 bytes.
    const auto stat = parseProcStat(statLine(command), 100, 4096);
    ASSERT_TRUE(stat) << command;
    EXPECT_DOUBLE_EQ(stat->cpuSeconds, 3.0) << command;
    EXPECT_EQ(stat->virtualBytes, 104857600u) << command;
    EXPECT_EQ(stat->residentBytes, 2560u * 4096u) << command;
  }
}

TEST(ParseProcStat, RefusesTextOfAnotherForm) {
  const std::string full = statLine("p");
  const std::vector<std::string> texts = {
      "",
      "4242 p S 1",                             // no command in parentheses
      full.substr(0, full.find(" 104857600")),  // ends before vsize
      "4242 (p) S 1 4242 4242 0 -1 4194560 1000 0 0 0 x 50 0 0 20 0 9 0 1 2 3",  // utime
  };
  // The third text still holds both CPU times; one missing later field is enough to refuse the
  // whole line rather than return part of the figures.
  for (const std::string& text : texts) EXPECT_FALSE(parseProcStat(text, 100, 4096)) << text;
  // The line itself is well formed, but 0 ticks per second cannot serve as the divisor of the CPU
  // time.
  EXPECT_FALSE(parseProcStat(full, 0, 4096));
}

TEST(ProcessMetrics, WritesTheStandardFamiliesOfThisProcess) {
  ExpositionWriter out;
  // The extra half second shows that fractions survive: the sample must end in .5.
  writeProcessMetrics(out, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) +
                               std::chrono::milliseconds(500));
  const std::string text = out.take();
  for (const char* family :
       {"process_cpu_seconds_total counter", "process_resident_memory_bytes gauge",
        "process_virtual_memory_bytes gauge", "process_open_fds gauge", "process_max_fds gauge",
        "process_start_time_seconds gauge"}) {
    EXPECT_NE(text.find(std::string("# TYPE ") + family + "\n"), std::string::npos) << family;
    const std::string name = std::string(family).substr(0, std::string(family).find(' '));
    // The newline in front keeps HELP and TYPE lines from matching, and the blank behind keeps
    // longer names out.
    EXPECT_NE(text.find("\n" + name + " "), std::string::npos) << name << " has no sample";
  }
  EXPECT_NE(text.find("\nprocess_start_time_seconds 1700000000.5\n"), std::string::npos) << text;
  // A test process has stdin, stdout and stderr open, and a resident set.
  const auto open = text.find("\nprocess_open_fds ");
  // 18 is the length of the searched text with its newline and blank, so the number is read from
  // its first digit; 31 below works the same way.
  EXPECT_GE(std::stoull(text.substr(open + 18)), 3u);
  const auto rss = text.find("\nprocess_resident_memory_bytes ");
  EXPECT_GT(std::stoull(text.substr(rss + 31)), 0u);
}

}  // namespace
}  // namespace qel::api::metrics
