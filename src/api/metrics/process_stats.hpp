#pragma once
// The standard process metrics that Prometheus client libraries export, read
// from /proc/self (Linux):
//
//   process_cpu_seconds_total       user and system CPU time
//   process_resident_memory_bytes   resident set size
//   process_virtual_memory_bytes    virtual memory size
//   process_open_fds                open file descriptors
//   process_max_fds                 the soft limit on them
//   process_start_time_seconds      start of the process, Unix time
//
// A figure that cannot be read is left out; the others are still written.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "api/metrics/text.hpp"

namespace qel::api::metrics {

struct ProcStat {
  double cpuSeconds = 0;
  std::uint64_t virtualBytes = 0;
  std::uint64_t residentBytes = 0;
};

// Reads the text of /proc/<pid>/stat: utime and stime (fields 14 and 15, in
// clock ticks), vsize (23, bytes) and rss (24, pages). The command name in
// parentheses may hold blanks and parentheses of its own. Nothing when the
// text is not of that form.
std::optional<ProcStat> parseProcStat(std::string_view text, long ticksPerSecond, long pageBytes);

void writeProcessMetrics(ExpositionWriter& out, std::chrono::system_clock::time_point start);

}  // namespace qel::api::metrics
