#pragma once
// A program run by a test: started in a working directory of the test's
// choice, its standard output and standard error collected line by line,
// stopped with SIGTERM when the test is done with it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qel::e2e {

class ChildProcess {
 public:
  // Where the program's standard output goes: collected with its standard
  // error, or a pipe whose reader has already gone (writes fail with EPIPE).
  enum class Stdout { Collected, ClosedByReader };

  // argv[0] is the program's path. A program that cannot start ends at
  // once with status 127.
  ChildProcess(std::vector<std::string> argv, const std::filesystem::path& workingDirectory,
               Stdout out = Stdout::Collected);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line that contains `needle`, waiting for it as long as the
  // program runs, at most `bound`; empty when it does not come.
  std::string waitForLine(std::string_view needle,
                          std::chrono::seconds bound = std::chrono::seconds(60));
  // Everything written so far, one line each.
  std::string output() const;

  // SIGTERM (and SIGCONT, should it be stopped), then waits; the exit
  // status (128 + signal when killed).
  int stop();
  // The same, but a program still running `bound` after SIGTERM is killed
  // (SIGKILL), and standard error says so: a fixture's clean-up must not
  // hang a whole test run. The tests of how the programs stop use stop().
  int stopWithin(std::chrono::milliseconds bound);
  // Sends a signal without waiting (SIGKILL, SIGCONT, ...).
  void signal(int signal);
  // SIGSTOP, then waits until every thread of the program has stopped (a
  // thread busy on another core stops a moment later); false when they have
  // not within 10 s.
  bool pause();
  // The process id while it runs, else -1.
  pid_t pid() const { return pid_; }
  // Waits for the program to end by itself.
  int wait();
  // The same, at most `bound`; -1 when it still runs then.
  int waitFor(std::chrono::milliseconds bound);

 private:
  void readOutput(int fd);
  int reap();

  pid_t pid_ = -1;
  int status_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace qel::e2e
