#pragma once
// Fixed block time: one thread that seals a block every interval, until it
// is stopped (at destruction at the latest).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devnode/ledger.hpp"

namespace qel::devnode {

class BlockTimer {
 public:
  // The ledger must outlive the timer.
  BlockTimer(Ledger& ledger, std::chrono::milliseconds interval);
  ~BlockTimer() { stop(); }
  BlockTimer(const BlockTimer&) = delete;
  BlockTimer& operator=(const BlockTimer&) = delete;

  // Ends the thread without sealing again; waits for a seal in progress.
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace qel::devnode
