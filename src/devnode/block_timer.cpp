#include "devnode/block_timer.hpp"

namespace qel::devnode {

BlockTimer::BlockTimer(Ledger& ledger, std::chrono::milliseconds interval)
    : thread_([this, &ledger, interval](std::stop_token stop) {
        auto next = std::chrono::steady_clock::now() + interval;
        std::unique_lock lock(mutex_);
        const auto stopped = [&stop] { return stop.stop_requested(); };
        while (!wake_.wait_until(lock, stop, next, stopped)) {
          lock.unlock();
          // A failed write is the ledger's to report; the next block tries again.
          (void)ledger.mine(1);
          lock.lock();
          // After a pause (a suspended machine) the count starts again
          // instead of sealing the missed blocks in a burst.
          next += interval;
          if (const auto now = std::chrono::steady_clock::now(); next < now) next = now + interval;
        }
      }) {}

void BlockTimer::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace qel::devnode
