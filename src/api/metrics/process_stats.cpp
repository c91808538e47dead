/*
 * Reads the process's own figures from /proc/self and its descriptor limit, and writes them under
 * the standard process metric names. parseProcStat() works on text alone, with tick rate and page
 * size passed in, so it can be run without /proc. A figure that cannot be read is left out while
 * its family heading is still written, so a failed source does not stop the rest.
 */
#include "api/metrics/process_stats.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace qel::api::metrics {
namespace {

// Accepts digits only, from first to last character: "12x", "-1", an empty text and a value beyond
// 64 bits all give nothing.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> fileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read to the end of the stream, since files under /proc commonly report a size of 0.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::uint64_t> openDescriptors() {
  std::error_code ec;
  std::filesystem::directory_iterator entries("/proc/self/fd", ec);
  if (ec) return std::nullopt;
  std::uint64_t count = 0;
  for (auto it = begin(entries); it != end(entries); it.increment(ec)) {
    if (ec) return std::nullopt;
    ++count;
  }
  return count;
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view text, long ticksPerSecond, long pageBytes) {
  // The command name may itself hold blanks and brackets, so the last ')' ends it: in "7 (a) b) S
  // 1" field 3 is S.
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || ticksPerSecond <= 0 || pageBytes <= 0) return std::nullopt;
  // Field 3 (state) follows the command name; fields are counted from 1.
  std::string_view rest = text.substr(close + 1);
  std::optional<std::uint64_t> fields[25];
  for (int field = 3; field <= 24; ++field) {
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    const std::size_t blank = rest.find_first_of(" \n");
    const std::string_view word = rest.substr(0, blank);
    if (word.empty()) return std::nullopt;
    // Fields that are no plain number, such as the state letter or a negative value, stay empty;
    // only the four used below must be present.
    fields[field] = number(word);
    rest.remove_prefix(word.size());
  }
  const auto utime = fields[14], stime = fields[15], vsize = fields[23], rss = fields[24];
  if (!utime || !stime || !vsize || !rss) return std::nullopt;
  ProcStat stat;
  // 250 user and 50 system ticks at 100 per second give 3 seconds.
  stat.cpuSeconds = static_cast<double>(*utime + *stime) / static_cast<double>(ticksPerSecond);
  stat.virtualBytes = *vsize;
  // The kernel counts this one in pages: 1000 pages of 4096 bytes give 4096000.
  stat.residentBytes = *rss * static_cast<std::uint64_t>(pageBytes);
  return stat;
}

void writeProcessMetrics(ExpositionWriter& out, std::chrono::system_clock::time_point start) {
  const auto text = fileText("/proc/self/stat");
  const auto stat =
      text ? parseProcStat(*text, ::sysconf(_SC_CLK_TCK), ::sysconf(_SC_PAGESIZE)) : std::nullopt;
  out.family("process_cpu_seconds_total", "counter",
             "Total user and system CPU time spent in seconds.");
  if (stat) out.sample("process_cpu_seconds_total", {}, stat->cpuSeconds);
  out.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  if (stat) out.sample("process_resident_memory_bytes", {}, stat->residentBytes);
  out.family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
  if (stat) out.sample("process_virtual_memory_bytes", {}, stat->virtualBytes);

  out.family("process_open_fds", "gauge", "Number of open file descriptors.");
  if (const auto open = openDescriptors()) out.sample("process_open_fds", {}, *open);
  out.family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    // The marker for no limit would otherwise show as a huge but real number.
    if (limit.rlim_cur == RLIM_INFINITY)
      out.sample("process_max_fds", {}, std::numeric_limits<double>::infinity());
    else
      out.sample("process_max_fds", {}, static_cast<std::uint64_t>(limit.rlim_cur));
  }

  out.family("process_start_time_seconds", "gauge",
             "Start time of the process since unix epoch in seconds.");
  // Seconds as a double, which keeps the fraction.
  const std::chrono::duration<double> since = start.time_since_epoch();
  out.sample("process_start_time_seconds", {}, since.count());
}

}  // namespace qel::api::metrics
