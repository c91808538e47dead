/*
 * Writes one line for each request record, to standard output or to a file. AccessLog::open
 * chooses the output, write stamps the record with the log's clock, and formatAccessLine turns
 * both into a finished line of text or JSON. The format is looked up at every write, so it is not
 * fixed when the log is opened.
 */
#include "api/http/access_log.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "api/log/file.hpp"
#include "api/log/json_line.hpp"
#include "common/whole_line.hpp"

namespace qel::api {
namespace {

// Standard output, never coloured.
class PlainStdout final : public LogOutput {
 public:
  std::string_view name() const override { return "console"; }
  Status write(const LogLine& line) override {
    if (!writeWhole(stdout, line.text)) return Error("short write");
    return okStatus();
  }
};

}  // namespace

std::string formatAccessLine(const LocalTime& t, const AccessRecord& r, LogFormat format) {
  // Fractional seconds, printed with six decimals: 1500 microseconds appear as 0.001500.
  const double seconds = std::chrono::duration<double>(r.duration).count();
  // The dash holds the column when there is no label, so the fields after it keep their positions
  // in the text form.
  const std::string_view node = r.shownLabel.empty() ? std::string_view("-") : r.shownLabel;
  std::string out;
  if (format == LogFormat::Text) {
    fmt::format_to(std::back_inserter(out),
                   "{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}.{:03d} {} {} {} {} {:.6f} {} {} {}\n",
                   t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, r.method,
                   r.route, r.status, r.bytes, seconds, node, r.requestId, r.client);
    return out;
  }
  // Doubled braces are fmt's escape for a single one. The string values are left out of the format
  // and go through appendJsonString, which makes valid JSON strings of them.
  fmt::format_to(std::back_inserter(out),
                 "{{\"time\":\"{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}.{:03d}\",\"method\":",
                 t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  appendJsonString(out, r.method);
  out.append(",\"route\":");
  appendJsonString(out, r.route);
  fmt::format_to(std::back_inserter(out),
                 ",\"status\":{},\"bytes\":{},\"duration\":{:.6f},\"node\":", r.status, r.bytes,
                 seconds);
  appendJsonString(out, node);
  out.append(",\"requestId\":");
  appendJsonString(out, r.requestId);
  out.append(",\"client\":");
  appendJsonString(out, r.client);
  out.append("}\n");
  return out;
}

Result<std::shared_ptr<AccessLog>> AccessLog::open(const std::string& where, const LogClock* clock,
                                                   std::string shownLabel) {
  // One clock serves both the line times and the file writer; null selects the system clock.
  const LogClock& used = clock != nullptr ? *clock : systemLogClock();
  if (where == "stdout")
    return std::shared_ptr<AccessLog>(
        new AccessLog(std::make_unique<PlainStdout>(), used, std::move(shownLabel)));
  const std::filesystem::path path(where);
  FileLogSettings settings;
  // "logs/access.log" splits into "logs" and "access.log"; a bare "access.log" has no parent path
  // and goes to the current directory.
  settings.directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  settings.fileName = path.filename().string();
  settings.clock = &used;
  auto file = FileLogWriter::open(std::move(settings));
  if (!file) return Error("AccessLog " + where + ": " + file.error().text());
  return std::shared_ptr<AccessLog>(
      new AccessLog(std::move(file).value(), used, std::move(shownLabel)));
}

AccessLog::AccessLog(std::unique_ptr<LogOutput> output, const LogClock& clock,
                     std::string shownLabel)
    : output_(std::move(output)), clock_(clock), shownLabel_(std::move(shownLabel)) {}

void AccessLog::write(const AccessRecord& record) {
  LogLine line;
  line.time = clock_.local(clock_.now());
  line.text = formatAccessLine(line.time, record, logStyle().format);
  // Taken only after the line is built, so threads wait for each other's output but not for
  // formatting. As the time is read before the lock, lines of concurrent requests can stand
  // slightly out of time order.
  std::lock_guard lock(mutex_);
  writeToOutputs({output_.get()}, line, {});
}

}  // namespace qel::api
