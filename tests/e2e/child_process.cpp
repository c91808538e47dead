/*
 * Starts a program with fork and exec, and gathers its output through a pipe that a reader thread
 * splits into lines. The thread shares lines_ and ended_ with the waiting and reading methods
 * under mutex_, and changed_ wakes them. pid_ and status_ are used without that lock, so the calls
 * that control the process belong on one thread. The ways of ending it meet in reap(), which
 * collects the exit status before it joins the reader, so the output is complete once they return
 * a status.
 */
#include "child_process.hpp"

#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace qel::e2e {

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           const std::filesystem::path& workingDirectory, Stdout out) {
  // The argument array and the directory text are made before the fork, because allocating memory
  // in the child is not async-signal-safe. The pointers refer into argv, which must stay unchanged
  // until exec.
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const std::string directory = workingDirectory.string();
  int pipeFds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the program; the copies dup2 makes do not
  // carry the flag and survive exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ended_ = true;
    return;
  }
  int gone[2] = {-1, -1};  // a pipe whose reader closes at once
  if (out == Stdout::ClosedByReader && ::pipe2(gone, O_CLOEXEC) != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ended_ = true;
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. A test that dies
    // (an assertion that aborts, a sanitizer report) takes its programs with
    // it; the signal follows the thread that forked, the test's own.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(gone[1] >= 0 ? gone[1] : pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (gone[0] >= 0) {
    ::close(gone[0]);
    ::close(gone[1]);
  }
  if (pid_ < 0) {
    ::close(pipeFds[0]);
    ended_ = true;
    return;
  }
  // The parent has closed its write end by now; otherwise the reader would never see end of file
  // and joining it would hang.
  reader_ = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });
}

ChildProcess::~ChildProcess() {
  stop();
}

void ChildProcess::readOutput(int fd) {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    partial.append(buffer, static_cast<std::size_t>(got));
    std::lock_guard lock(mutex_);
    for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  if (!partial.empty()) lines_.push_back(partial);
  // Set only after the last piece, even one without a newline, is in lines_, so a waiter that sees
  // it has the full output.
  ended_ = true;
  changed_.notify_all();
}

std::string ChildProcess::waitForLine(std::string_view needle, std::chrono::seconds bound) {
  std::unique_lock lock(mutex_);
  // Kept across wake-ups: lines_ only grows, so each line is searched once.
  std::size_t seen = 0;
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    for (; seen < lines_.size(); ++seen)
      if (lines_[seen].find(needle) != std::string::npos) return lines_[seen];
    if (ended_) return {};
    if (changed_.wait_until(lock, until) == std::cv_status::timeout) return {};
  }
}

std::string ChildProcess::output() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& line : lines_) out += line + "\n";
  return out;
}

int ChildProcess::reap() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Once reaped, the id may be given to another process; -1 stops later signals from reaching
    // it, and repeated calls return the stored status_.
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return status_;
}

int ChildProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
  }
  return reap();
}

int ChildProcess::stopWithin(std::chrono::milliseconds bound) {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    // waitFor() leaves pid_ positive only when the time ran out; otherwise it has already reaped
    // the process.
    if (waitFor(bound) < 0 && pid_ > 0) {
      std::fprintf(stderr, "child process %d did not end within %lld ms of SIGTERM: killed\n",
                   static_cast<int>(pid_), static_cast<long long>(bound.count()));
      ::kill(pid_, SIGKILL);
    }
  }
  return reap();
}

void ChildProcess::signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

namespace {

// Whether every thread of the process is in the stopped state ("T").
bool allThreadsStopped(pid_t pid) {
  std::error_code ec;
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  std::size_t seen = 0;
  for (auto it = std::filesystem::directory_iterator(tasks, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::ifstream stat(it->path() / "stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    // The name may itself contain spaces or parentheses, so the last ')' is the one that counts;
    // the state letter stands two characters after it.
    const std::size_t name = line.rfind(')');  // "tid (name) S ..."
    if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'T') return false;
    ++seen;
  }
  // If the task directory cannot be read, no thread is counted, and that must not pass for
  // stopped.
  return seen > 0;
}

}  // namespace

bool ChildProcess::pause() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGSTOP);
  for (int i = 0; i < 1000; ++i) {
    if (allThreadsStopped(pid_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ChildProcess::wait() {
  return reap();
}

int ChildProcess::waitFor(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (pid_ > 0) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The process is already reaped here, so this only joins the reader and returns the stored
  // status.
  return reap();
}

}  // namespace qel::e2e
