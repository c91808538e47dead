#pragma once
// While a LogCapture lives, every message the service logs is also kept, as
// the plain (uncoloured) line the file would get, without its line feed.
// Captures may nest; each keeps what was logged while it lived.
//
//   qel::test::LogCapture log;
//   ... code that logs ...
//   EXPECT_EQ(log.lines().size(), 1u);

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "api/log/log.hpp"

namespace qel::test {

class LogCapture final : public api::LogTap {
 public:
  LogCapture() { api::addLogTap(*this); }
  ~LogCapture() { api::removeLogTap(*this); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines so far, in the order they were logged.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void heard(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qel::test
