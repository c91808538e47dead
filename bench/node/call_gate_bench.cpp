// What the node client's call gate costs per call: a slot taken and freed,
// from one thread and from several at once on one gate. Under the default
// bound every call finds a free slot; with a bound of 4 on 8 threads calls
// queue and take the slots the others free. Each thread has one call out at
// a time, as a request's coroutine does: it waits (yielding its core) until
// its call is admitted, then frees the slot itself.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

#include "node/call_gate.hpp"

namespace {

using qel::node::CallGate;

template <std::size_t Bound>
void enterAndFree(benchmark::State& state) {
  static const std::shared_ptr<CallGate> gate = CallGate::make(Bound);
  std::stop_token noStop;
  CallGate::Slot held;
  std::atomic<bool> admitted = false;
  for (auto _ : state) {
    gate->enter(noStop, [&](CallGate::Slot slot) {
      held = std::move(slot);
      admitted.store(true, std::memory_order_release);
    });
    while (!admitted.load(std::memory_order_acquire)) std::this_thread::yield();
    admitted.store(false, std::memory_order_relaxed);
    benchmark::DoNotOptimize(held.get());
    held.reset();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(enterAndFree, 256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(enterAndFree, 4)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(enterAndFree, 0)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
