/*
 * Repeats a step on several threads until a common deadline and reports how many steps ended
 * within the measured window. Threads count locally and add to the shared atomics once at their
 * end, so counting causes no contention during the loop. The totals are read only after the join.
 */
#include "timed_loop.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace qel::bench {

LoopFigures runTimedLoop(unsigned threads, double warmupSeconds, double seconds,
                         const std::function<bool(unsigned thread, std::size_t i)>& step) {
  using Clock = std::chrono::steady_clock;
  const auto toDuration = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  const Clock::time_point from = Clock::now() + toDuration(warmupSeconds);
  const Clock::time_point until = from + toDuration(seconds);
  std::atomic<std::size_t> steps{0};
  std::atomic<std::size_t> failures{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    // `t` is copied because the loop goes on changing it; the references stay valid since every
    // thread is joined before the function returns.
    pool.emplace_back([&, t] {
      std::size_t counted = 0;
      std::size_t failed = 0;
      for (std::size_t i = 0;; ++i) {
        const bool ok = step(t, i);
        // A step belongs to the moment it ends. With 0.5 s of warm-up and 3 s measured, one ending
        // at 0.6 s counts even if it began at 0.4 s, and one ending at 3.6 s is dropped.
        const Clock::time_point now = Clock::now();
        if (now >= until) break;
        if (now >= from) {
          ++counted;
          if (!ok) ++failed;
        }
      }
      steps += counted;
      failures += failed;
    });
  }
  for (auto& thread : pool) thread.join();
  return LoopFigures{steps.load(), failures.load(), seconds};
}

void printLoopFigures(const char* name, unsigned threads, const LoopFigures& figures) {
  std::printf("%s threads=%u steps=%zu failures=%zu rate=%.1f\n", name, threads, figures.steps,
              figures.failures, figures.perSecond());
  std::fflush(stdout);
}

}  // namespace qel::bench
