#pragma once
// The asynchronous side of the process log: logging threads hand their
// messages to a bounded queue (waiting while it is full) and one writer
// thread formats each message and writes it to every output in turn.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/log/clock.hpp"
#include "api/log/log.hpp"
#include "api/log/output.hpp"

namespace qel::api {

// A message as the logging thread leaves it; the writer formats it.
struct LogEntry {
  LogTime time;
  LogLevel level = LogLevel::Informational;
  std::string_view file;  // the source location's file name (static storage)
  std::uint32_t line = 0;
  std::string message;
};

class AsyncLogWriter {
 public:
  // `clock` (local time of the stamps) must outlive the writer.
  AsyncLogWriter(std::vector<std::unique_ptr<LogOutput>> outputs, const LogClock& clock,
                 std::size_t capacity, LogDiagnostics diagnostics = {});
  ~AsyncLogWriter();  // drains the queue
  AsyncLogWriter(const AsyncLogWriter&) = delete;
  AsyncLogWriter& operator=(const AsyncLogWriter&) = delete;

  // Waits while the queue is full; false (the entry left as it was) once the
  // writer has stopped.
  bool post(LogEntry&& entry);
  // Writes what is queued, ends the writer thread and releases the outputs.
  void stop();

  // Entries waiting to be written, and how many fit.
  std::size_t depth() const;
  std::size_t capacity() const { return capacity_; }

 private:
  void run();

  std::vector<std::unique_ptr<LogOutput>> outputs_;
  std::vector<LogOutput*> order_;
  const LogClock& clock_;
  const std::size_t capacity_;
  LogDiagnostics diagnostics_;

  mutable std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<LogEntry> queue_;
  bool stopped_ = false;
  std::thread thread_;
};

// The line of an entry, formatted with the clock's local time.
LogLine formatEntry(const LogEntry& entry, const LogClock& clock);

}  // namespace qel::api
