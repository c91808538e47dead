#pragma once
// Setting the process log up for serving: beside standard output, the file
// output "listener.log" is added, and from then on messages travel through a
// queue of 1000 lines to one background writer (standard output first, then
// the file). Before that, every message is written straight to standard
// output by the thread that logs it.

#include <cstddef>
#include <cstdio>
#include <optional>

#include "api/log/file.hpp"
#include "api/log/output.hpp"
#include "common/result.hpp"

namespace qel::api {

struct ServingLogSettings {
  // The file output; its clock also stamps every message from now on.
  FileLogSettings file;
  std::FILE* console = stdout;
  std::size_t queueCapacity = 1000;
  // Where failing outputs are reported; standard error when empty.
  LogDiagnostics diagnostics;
};

// Fails when the log file cannot be opened (logging stays as it was) or when
// the log is already set up for serving.
Status setUpLogForServing(ServingLogSettings settings = {});

// Writes what is queued, closes the file and returns to the start-up mode.
// For tests and orderly ends; the clock given at set-up may go afterwards.
void stopLogForServing();

// The queue of the serving log: lines waiting and how many fit; none while
// the log is not set up for serving.
struct LogQueueLoad {
  std::size_t depth = 0;
  std::size_t capacity = 0;
};
std::optional<LogQueueLoad> logQueueLoad();

}  // namespace qel::api
