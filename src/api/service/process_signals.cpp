#include "api/service/process_signals.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace qel::api {
namespace {

sigset_t takenSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// The default action of the signal, now: for SIGTERM and SIGINT the end of
// the process, with the status a killed process has.
[[noreturn]] void endBySignal(int number) {
  ::signal(number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(number);
  ::_exit(128 + number);  // should the signal not end it
}

}  // namespace

ProcessSignals::ProcessSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = takenSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
}

ProcessSignals::~ProcessSignals() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (signalFd_ >= 0) ::close(signalFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ProcessSignals::listen(Hooks hooks) {
  thread_ = std::thread([this, hooks = std::move(hooks)] {
    bool stopping = false;
    for (;;) {
      pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;  // EINTR
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (::read(signalFd_, &info, sizeof info) != sizeof info) continue;
      const int number = static_cast<int>(info.ssi_signo);
      if (number == SIGHUP) {
        if (hooks.reload) hooks.reload();
      } else if (stopping) {
        endBySignal(number);
      } else {
        stopping = true;
        if (hooks.stop) hooks.stop();
      }
    }
  });
}

}  // namespace qel::api
