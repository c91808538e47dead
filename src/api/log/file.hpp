#pragma once
// The file output of the process log: "listener.log", appended, rotated.
//
// Before each line, and when the midnight timer fires (100 ns after each
// local midnight), the file is rotated if it holds maxLines lines (line feeds
// found at opening count), has reached maxSize bytes, or was opened on
// another day of the month (a line's day is its own time stamp's). A
// rotation renames the file to "<stem>.YYYY-MM-DD.NNN<ext>", dated by the
// clock at that moment, with the first free NNN of 001..maxSequence (when
// every one is taken, the oldest file of that day, by its last change, is
// removed and its name used: the file keeps to its bound), makes it
// read-only (0440), opens a fresh file (0660) and, in the
// background, removes files below the directory whose names begin with the
// stem and end with the extension and that are older than maxDays.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/log/clock.hpp"
#include "api/log/output.hpp"
#include "common/file_descriptor.hpp"
#include "common/result.hpp"

namespace qel::api {

struct FileLogSettings {
  std::filesystem::path directory = ".";
  std::string fileName = "listener.log";
  std::uint64_t maxLines = 10000;
  std::uint64_t maxSize = 512000;
  bool daily = true;
  int maxDays = 7;
  int maxSequence = 999;
  unsigned permissions = 0660;
  unsigned rotatedPermissions = 0440;
  // Start the midnight timer thread (with daily rotation only).
  bool midnightTimer = true;
  // Must outlive the writer; the system clock when null.
  const LogClock* clock = nullptr;
  // Where rotation failures go; standard error when empty.
  LogDiagnostics diagnostics;
};

class FileLogWriter final : public LogOutput {
 public:
  static Result<std::unique_ptr<FileLogWriter>> open(FileLogSettings settings);
  ~FileLogWriter() override;
  FileLogWriter(const FileLogWriter&) = delete;
  FileLogWriter& operator=(const FileLogWriter&) = delete;

  std::string_view name() const override { return "file"; }
  // Rotates first when due, then appends the whole line.
  Status write(const LogLine& line) override;

  // What the midnight timer does: rotates if due at the clock's present time.
  void rotateIfDue();

  std::filesystem::path path() const { return settings_.directory / settings_.fileName; }
  std::uint64_t lines() const;
  std::uint64_t size() const;

 private:
  explicit FileLogWriter(FileLogSettings settings);
  Status openFile();  // opens path() and counts its lines and size; lock held
  bool due(const LocalTime& time) const;
  void rotate(const LocalTime& time);
  void report(std::string_view text) const;
  void startCleanup();
  void runTimer();

  FileLogSettings settings_;
  const LogClock& clock_;
  mutable std::mutex mutex_;  // guards fd_, lines_, size_, openDay_
  FileDescriptor fd_;
  std::uint64_t lines_ = 0;
  std::uint64_t size_ = 0;
  int openDay_ = 0;
  std::thread cleanup_;  // touched under mutex_ only

  std::mutex timerMutex_;
  std::condition_variable timerWake_;
  bool stopping_ = false;
  std::thread timer_;
};

// Removes regular files below `directory` (subdirectories included) whose
// names begin with `prefix` and end with `suffix` and whose last modification
// is more than `maxAge` before `now`, except `keep`. Failures are ignored.
void removeOldLogFiles(const std::filesystem::path& directory, const std::string& prefix,
                       const std::string& suffix, std::chrono::system_clock::duration maxAge,
                       LogTime now, const std::filesystem::path& keep);

}  // namespace qel::api
