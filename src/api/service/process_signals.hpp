#pragma once
// The signals the service acts on. Made first thing in main, before any
// other thread exists, so that every thread inherits the mask:
//
//   SIGTERM, SIGINT  the first asks for the orderly stop (the drain); a
//                    second one while the stop is under way ends the
//                    process at once, by the signal's default action
//   SIGHUP           runs the reload hook; the process goes on
//   SIGPIPE          ignored: a closed reader of standard output or of a
//                    socket makes a write fail, and never ends the process
//
// The three are blocked in every thread and taken by one thread of its own
// (a signalfd), so the hooks run as ordinary code, never in a signal
// handler.

#include <functional>
#include <thread>

namespace qel::api {

class ProcessSignals {
 public:
  struct Hooks {
    std::function<void()> stop;    // the first SIGTERM or SIGINT
    std::function<void()> reload;  // every SIGHUP
  };

  // Blocks the three signals in the calling thread (and the threads it
  // starts from now on) and ignores SIGPIPE.
  ProcessSignals();
  // Ends the signal thread; the signals stay blocked.
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

  // Starts the thread that takes the signals and runs the hooks. Once.
  void listen(Hooks hooks);

 private:
  int signalFd_ = -1;
  int wakeFd_ = -1;  // ends the thread
  std::thread thread_;
};

}  // namespace qel::api
