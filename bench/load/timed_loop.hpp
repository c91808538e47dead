#pragma once
// Runs a step on a number of threads for a while and counts the steps, for
// the in-process limits that the load runs are compared with.

#include <cstddef>
#include <functional>

namespace qel::bench {

struct LoopFigures {
  std::size_t steps = 0;
  std::size_t failures = 0;
  double seconds = 0;
  double perSecond() const { return seconds > 0 ? static_cast<double>(steps) / seconds : 0; }
};

// `step(thread, i)` is called on `threads` threads, i counting its calls on
// that thread, for `seconds` after `warmupSeconds` that are not counted; a
// step that returns false counts as a failure.
LoopFigures runTimedLoop(unsigned threads, double warmupSeconds, double seconds,
                         const std::function<bool(unsigned thread, std::size_t i)>& step);

// One line for bench/run.sh: "<name> threads=<n> steps=<n> failures=<n> rate=<per second>".
void printLoopFigures(const char* name, unsigned threads, const LoopFigures& figures);

}  // namespace qel::bench
