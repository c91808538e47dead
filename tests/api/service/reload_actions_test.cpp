// What SIGHUP runs: the actions in the order they were added, each once per
// signal, a failing one not stopping the rest; and a list that the start
// still fills while the signal thread already runs it.
#include "api/service/reload_actions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/log/log.hpp"
#include "support/log_capture.hpp"

namespace qel::api {
namespace {

using qel::test::LogCapture;

TEST(ReloadActions, RunsEveryActionInOrderAndAFailureStopsNone) {
  ReloadActions reload;
  std::vector<std::string> ran;
  {
    LogCapture log;
    reload.run();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with("  SIGHUP received: nothing to reload"));
  }
  reload.add("first", [&] {
    ran.push_back("first");
    return Status(Error("refused"));
  });
  reload.add("second", [&] {
    ran.push_back("second");
    return okStatus();
  });
  LogCapture log;
  reload.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].ends_with("  SIGHUP received: reloading first, second"));
}

TEST(ReloadActions, ASighupWhileTheStartAddsRunsWhatIsListedSoFar) {
  ReloadActions reload;
  std::atomic<int> runs{0};
  std::atomic<bool> adding{true};
  std::thread signalThread([&] {
    while (adding) reload.run();
  });
  constexpr int kActions = 200;
  for (int i = 0; i < kActions; ++i)
    reload.add("action " + std::to_string(i), [&runs] {
      ++runs;
      return okStatus();
    });
  adding = false;
  signalThread.join();
  runs = 0;
  reload.run();
  EXPECT_EQ(runs, kActions);
}

}  // namespace
}  // namespace qel::api
