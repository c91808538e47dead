#include "api/log/queue.hpp"

#include "api/log/json_line.hpp"
#include "api/log/line.hpp"
#include "api/log/style.hpp"

namespace qel::api {

LogLine formatEntry(const LogEntry& entry, const LogClock& clock) {
  LogLine line;
  line.time = clock.local(entry.time);
  line.level = entry.level;
  line.text = logStyle().format == LogFormat::Json
                  ? formatJsonLogLine(line.time, entry.level, entry.file, entry.line, entry.message)
                  : formatLogLine(line.time, entry.level, entry.file, entry.line, entry.message);
  return line;
}

AsyncLogWriter::AsyncLogWriter(std::vector<std::unique_ptr<LogOutput>> outputs,
                               const LogClock& clock, std::size_t capacity,
                               LogDiagnostics diagnostics)
    : outputs_(std::move(outputs)),
      clock_(clock),
      capacity_(capacity == 0 ? 1 : capacity),
      diagnostics_(std::move(diagnostics)) {
  for (auto& output : outputs_) order_.push_back(output.get());
  // Started once order_ is filled, since run() reads it without the lock.
  thread_ = std::thread([this] { run(); });
}

AsyncLogWriter::~AsyncLogWriter() {
  stop();
}

bool AsyncLogWriter::post(LogEntry&& entry) {
  {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return stopped_ || queue_.size() < capacity_; });
    if (stopped_) return false;
    queue_.push_back(std::move(entry));
  }
  notEmpty_.notify_one();
  return true;
}

void AsyncLogWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  notEmpty_.notify_all();
  notFull_.notify_all();
  // The writer must be gone before the outputs it writes to are released; a second stop() finds
  // nothing to join.
  if (thread_.joinable()) thread_.join();
  order_.clear();
  outputs_.clear();
}

std::size_t AsyncLogWriter::depth() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void AsyncLogWriter::run() {
  for (;;) {
    LogEntry entry;
    {
      std::unique_lock lock(mutex_);
      notEmpty_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopped and drained
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    notFull_.notify_one();
    writeToOutputs(order_, formatEntry(entry, clock_), diagnostics_);
  }
}

}  // namespace qel::api
