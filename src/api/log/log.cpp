#include "api/log/log.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "api/log/clock.hpp"
#include "api/log/queue.hpp"
#include "api/log/setup.hpp"

namespace qel::api {
namespace {

struct LogState {
  // Serving mode when set. Writers are never deleted once published, so a
  // thread that has just read the pointer may still use it; a stopped writer
  // refuses the entry and the thread writes it straight to the console.
  std::atomic<AsyncLogWriter*> writer{nullptr};
  std::atomic<const LogClock*> clock{&systemLogClock()};
  std::mutex setupMutex;
  std::vector<std::unique_ptr<AsyncLogWriter>> writers;

  std::atomic<int> tapCount{0};
  std::mutex tapMutex;
  std::vector<LogTap*> taps;
};

// Never destroyed: threads may log while the process exits.
LogState& state() {
  static LogState* const instance = new LogState;
  return *instance;
}

void tell(LogState& s, const LogEntry& entry, const LogClock& clock) {
  std::string text = formatEntry(entry, clock).text;
  text.pop_back();  // the line feed
  std::lock_guard lock(s.tapMutex);
  for (LogTap* tap : s.taps) tap->heard(text);
}

void writeNow(const LogEntry& entry, const LogClock& clock) {
  static ConsoleLogOutput console(stdout);
  writeToOutputs({&console}, formatEntry(entry, clock), {});
}

}  // namespace

void logMessage(LogLevel level, std::string_view message, std::source_location where) {
  LogState& s = state();
  const LogClock& clock = *s.clock.load(std::memory_order_acquire);
  LogEntry entry{clock.now(), level, where.file_name(), where.line(), std::string(message)};
  if (s.tapCount.load(std::memory_order_acquire) > 0) tell(s, entry, clock);
  AsyncLogWriter* writer = s.writer.load(std::memory_order_acquire);
  if (writer != nullptr && writer->post(std::move(entry))) return;
  writeNow(entry, clock);
}

Status setUpLogForServing(ServingLogSettings settings) {
  LogState& s = state();
  std::lock_guard lock(s.setupMutex);
  if (s.writer.load() != nullptr) return Error("the log is already set up for serving");
  // Must be picked before settings.file is moved from. The writer and logMessage then share this
  // clock.
  const LogClock& clock = settings.file.clock != nullptr ? *settings.file.clock : systemLogClock();
  auto file = FileLogWriter::open(std::move(settings.file));
  // Nothing has been published yet, so after a failure messages still go straight to the console.
  if (!file) return file.error();
  std::vector<std::unique_ptr<LogOutput>> outputs;
  outputs.push_back(std::make_unique<ConsoleLogOutput>(settings.console));
  outputs.push_back(std::move(file).value());
  s.writers.push_back(std::make_unique<AsyncLogWriter>(
      std::move(outputs), clock, settings.queueCapacity, std::move(settings.diagnostics)));
  s.clock.store(&clock, std::memory_order_release);
  // Published last: the release store pairs with the acquire loads, so a thread that sees the
  // pointer sees a fully built writer.
  s.writer.store(s.writers.back().get(), std::memory_order_release);
  return okStatus();
}

void stopLogForServing() {
  LogState& s = state();
  std::lock_guard lock(s.setupMutex);
  // Withdrawn before the stop, so new messages already go to the console while the writer shuts
  // down. A second call finds null and does nothing.
  AsyncLogWriter* writer = s.writer.exchange(nullptr);
  if (writer == nullptr) return;
  writer->stop();
  s.clock.store(&systemLogClock(), std::memory_order_release);
}

std::optional<LogQueueLoad> logQueueLoad() {
  const AsyncLogWriter* writer = state().writer.load(std::memory_order_acquire);
  if (writer == nullptr) return std::nullopt;
  return LogQueueLoad{writer->depth(), writer->capacity()};
}

void addLogTap(LogTap& tap) {
  LogState& s = state();
  std::lock_guard lock(s.tapMutex);
  s.taps.push_back(&tap);
  s.tapCount.fetch_add(1, std::memory_order_release);
}

void removeLogTap(LogTap& tap) {
  LogState& s = state();
  std::lock_guard lock(s.tapMutex);
  s.tapCount.fetch_sub(static_cast<int>(std::erase(s.taps, &tap)), std::memory_order_release);
}

}  // namespace qel::api
