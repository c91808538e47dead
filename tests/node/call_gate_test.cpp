// The node client's call gate: the bound, the order of waiting calls, a
// waiting call that leaves on a stop request, no bound at all, a gate that
// outlives its client, and many threads taking and freeing slots at once.
#include "node/call_gate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace qel::node {
namespace {

using Slot = CallGate::Slot;

// One call through the gate: what it was told, and the slot it holds.
struct Call {
  int admits = 0;  // how often the gate told it (must end at 1)
  bool refused = false;
  Slot slot;

  CallGate::Admit admit() {
    return [this](Slot given) {
      ++admits;
      refused = given == nullptr;
      slot = std::move(given);
    };
  }
  bool holds() const { return slot != nullptr; }
};

// A gate with `calls` calls entered in order, each with its own stop source.
struct Crowd {
  std::shared_ptr<CallGate> gate;
  std::vector<Call> calls;
  std::vector<std::stop_source> stops;

  Crowd(std::size_t bound, std::size_t count)
      : gate(CallGate::make(bound)), calls(count), stops(count) {
    for (std::size_t i = 0; i < count; ++i) gate->enter(stops[i].get_token(), calls[i].admit());
  }
};

TEST(CallGate, AdmitsUpToTheBoundAndQueuesTheRest) {
  Crowd crowd(2, 3);
  EXPECT_TRUE(crowd.calls[0].holds());
  EXPECT_TRUE(crowd.calls[1].holds());
  EXPECT_EQ(crowd.calls[2].admits, 0);
  EXPECT_EQ(crowd.gate->active(), 2u);
  EXPECT_EQ(crowd.gate->queued(), 1u);

  crowd.calls[0].slot.reset();
  EXPECT_TRUE(crowd.calls[2].holds());
  EXPECT_EQ(crowd.gate->active(), 2u);
  EXPECT_EQ(crowd.gate->queued(), 0u);

  crowd.calls[1].slot.reset();
  crowd.calls[2].slot.reset();
  EXPECT_EQ(crowd.gate->active(), 0u);
  // Free again: the next call starts at once.
  Call late;
  crowd.gate->enter({}, late.admit());
  EXPECT_TRUE(late.holds());
  EXPECT_EQ(crowd.gate->active(), 1u);
}

TEST(CallGate, CopiesOfASlotFreeItOnceWhenTheLastGoes) {
  Crowd crowd(1, 2);
  Slot copy = crowd.calls[0].slot;
  crowd.calls[0].slot.reset();
  EXPECT_EQ(crowd.calls[1].admits, 0);
  EXPECT_EQ(crowd.gate->active(), 1u);
  copy.reset();
  EXPECT_TRUE(crowd.calls[1].holds());
  crowd.calls[1].slot.reset();
  EXPECT_EQ(crowd.gate->active(), 0u);
}

TEST(CallGate, WaitingCallsStartInTheOrderTheyCame) {
  Crowd crowd(1, 6);
  for (std::size_t next = 1; next < crowd.calls.size(); ++next) {
    crowd.calls[next - 1].slot.reset();
    for (std::size_t i = 0; i < crowd.calls.size(); ++i)
      EXPECT_EQ(crowd.calls[i].admits, i <= next ? 1 : 0) << "call " << i << ", after " << next;
    EXPECT_TRUE(crowd.calls[next].holds());
    EXPECT_EQ(crowd.gate->queued(), crowd.calls.size() - 1 - next);
  }
}

TEST(CallGate, ACallArrivingWhileOthersWaitQueuesBehindThem) {
  // Two slots, both held, two calls waiting; one waiter leaves. The call
  // that comes now must not start before the one still waiting.
  Crowd crowd(2, 4);
  crowd.stops[2].request_stop();
  ASSERT_TRUE(crowd.calls[2].refused);
  Call late;
  crowd.gate->enter({}, late.admit());
  EXPECT_EQ(late.admits, 0);
  EXPECT_EQ(crowd.gate->queued(), 2u);

  crowd.calls[0].slot.reset();
  EXPECT_TRUE(crowd.calls[3].holds());
  EXPECT_EQ(late.admits, 0);
  crowd.calls[1].slot.reset();
  EXPECT_TRUE(late.holds());
}

TEST(CallGate, AStopRequestLeavesTheQueueAtOnceAndTheSlotGoesToTheNext) {
  Crowd crowd(1, 3);
  crowd.stops[1].request_stop();
  EXPECT_EQ(crowd.calls[1].admits, 1);
  EXPECT_TRUE(crowd.calls[1].refused);
  EXPECT_EQ(crowd.gate->queued(), 1u);
  EXPECT_EQ(crowd.gate->active(), 1u);

  crowd.calls[0].slot.reset();
  EXPECT_EQ(crowd.calls[1].admits, 1);
  EXPECT_TRUE(crowd.calls[2].holds());
  EXPECT_EQ(crowd.gate->queued(), 0u);
}

TEST(CallGate, AStopAfterTheSlotCameTellsTheCallNothingMore) {
  Crowd crowd(1, 2);
  crowd.calls[0].slot.reset();
  ASSERT_TRUE(crowd.calls[1].holds());
  crowd.stops[1].request_stop();
  EXPECT_EQ(crowd.calls[1].admits, 1);
  EXPECT_TRUE(crowd.calls[1].holds());
  EXPECT_EQ(crowd.gate->active(), 1u);
}

TEST(CallGate, AStoppedCallFindingTheGateFullIsRefusedWithoutQueueing) {
  Crowd crowd(1, 1);
  std::stop_source gone;
  gone.request_stop();
  Call call;
  crowd.gate->enter(gone.get_token(), call.admit());
  EXPECT_EQ(call.admits, 1);
  EXPECT_TRUE(call.refused);
  EXPECT_EQ(crowd.gate->queued(), 0u);
  EXPECT_EQ(crowd.gate->active(), 1u);
}

TEST(CallGate, AnAdmittedCallMayEnterAgainFromItsAdmit) {
  // The slot handed over on a free reaches its call outside the gate's
  // lock: the call may enter (and free) at once from there.
  auto gate = CallGate::make(1);
  Call first;
  gate->enter({}, first.admit());
  Call inner;
  int nested = 0;
  gate->enter({}, [&](Slot slot) {
    ++nested;
    slot.reset();
    gate->enter({}, inner.admit());
  });
  EXPECT_EQ(nested, 0);
  first.slot.reset();
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(inner.holds());
  EXPECT_EQ(gate->active(), 1u);
  EXPECT_EQ(gate->queued(), 0u);
}

TEST(CallGate, BoundZeroAdmitsEveryCallAtOnce) {
  Crowd crowd(0, 1000);
  EXPECT_EQ(crowd.gate->bound(), 0u);
  EXPECT_TRUE(std::all_of(crowd.calls.begin(), crowd.calls.end(),
                          [](const Call& call) { return call.holds(); }));
  EXPECT_EQ(crowd.gate->active(), 1000u);
  EXPECT_EQ(crowd.gate->queued(), 0u);
  for (Call& call : crowd.calls) call.slot.reset();
  EXPECT_EQ(crowd.gate->active(), 0u);
}

// A gate whose owner went lives on while slots are held or calls wait, and
// goes with the last slot: too early shows as a use after free, never as a
// leak, both in the sanitizer build.
TEST(CallGate, ASlotKeepsTheGateAfterItsOwnerWent) {
  struct Case {
    const char* name;
    bool waits;         // a call waits behind the held slot
    bool stops;         // it leaves on a stop request before the slot frees
    bool freesInAdmit;  // it frees its slot as soon as it gets it
  };
  for (const Case& c :
       {Case{"a held slot only", false, false, false}, Case{"a call waiting", true, false, false},
        Case{"a call waiting that frees at once", true, false, true},
        Case{"a call leaving the queue", true, true, false}}) {
    SCOPED_TRACE(c.name);
    auto gate = CallGate::make(1);
    Call holder, waiting;
    std::stop_source stop;
    gate->enter({}, holder.admit());
    if (c.waits) {
      gate->enter(stop.get_token(), [&](Slot slot) {
        ++waiting.admits;
        waiting.refused = slot == nullptr;
        if (!c.freesInAdmit) waiting.slot = std::move(slot);
      });
    }
    gate.reset();

    if (c.stops) {
      stop.request_stop();
      EXPECT_TRUE(waiting.refused);
    }
    holder.slot.reset();
    EXPECT_EQ(waiting.admits, c.waits ? 1 : 0);
    EXPECT_EQ(waiting.refused, c.stops);
    EXPECT_EQ(waiting.holds(), c.waits && !c.stops && !c.freesInAdmit);
    waiting.slot.reset();
  }
}

// Many threads, a small bound: never more slots held than the bound, every
// call told exactly once, none left waiting at the end. Some calls free
// their slot inside their admit (on whichever thread handed it over), some
// give up by a stop request while they wait.
TEST(CallGate, ManyThreadsNeverHoldMoreThanTheBoundAndNoCallIsStranded) {
  constexpr std::size_t kBound = 3;
  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 20000;
  auto gate = CallGate::make(kBound);
  std::atomic<std::size_t> held = 0, highWater = 0;
  std::atomic<int> refusals = 0;
  std::vector<std::atomic<int>> told(static_cast<std::size_t>(kThreads) * kCallsPerThread);
  std::atomic<bool> stranded = false;

  auto taken = [&] {
    const std::size_t now = held.fetch_add(1) + 1;
    std::size_t seen = highWater.load();
    while (seen < now && !highWater.compare_exchange_weak(seen, now)) {
    }
  };
  auto worker = [&](int thread) {
    for (int i = 0; i < kCallsPerThread; ++i) {
      const std::size_t id = static_cast<std::size_t>(thread) * kCallsPerThread + i;
      const bool freesInAdmit = i % 3 == 0;
      const bool givesUp = i % 5 == 1;
      std::stop_source stop;
      std::atomic<bool> done = false;
      Slot mine;
      gate->enter(stop.get_token(), [&, id, freesInAdmit](Slot slot) {
        told[id].fetch_add(1);
        if (!slot) {
          refusals.fetch_add(1);
        } else {
          taken();
          if (freesInAdmit) {
            held.fetch_sub(1);
            slot.reset();
          } else {
            mine = std::move(slot);
          }
        }
        done.store(true);
      });
      if (givesUp && !done.load()) stop.request_stop();
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done.load()) {
        if (std::chrono::steady_clock::now() > limit) {
          stranded.store(true);
          return;
        }
        std::this_thread::yield();
      }
      if (mine) {
        held.fetch_sub(1);
        mine.reset();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& thread : threads) thread.join();

  ASSERT_FALSE(stranded.load()) << "a call waited a minute with nothing else out";
  EXPECT_LE(highWater.load(), kBound);
  EXPECT_GE(highWater.load(), 1u);
  std::size_t toldOnce = 0;
  for (const std::atomic<int>& count : told) toldOnce += count.load() == 1 ? 1 : 0;
  EXPECT_EQ(toldOnce, told.size());
  EXPECT_EQ(gate->active(), 0u);
  EXPECT_EQ(gate->queued(), 0u);
  RecordProperty("high_water", static_cast<int>(highWater.load()));
  RecordProperty("refused", refusals.load());
}

}  // namespace
}  // namespace qel::node
