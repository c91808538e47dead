#pragma once
// The command line of a timed loop (timed_loop.hpp): how many threads, how
// long it is measured and how long it runs first unmeasured.

#include <CLI/CLI.hpp>

#include <string>

namespace qel::bench {

struct LoopOptions {
  unsigned threads = 1;
  double seconds = 3;
  double warmup = 0.5;
};

// Adds --threads (its help: what each thread does), --seconds and --warmup.
inline void addLoopOptions(CLI::App& app, LoopOptions& options, const std::string& threadsHelp) {
  app.add_option("--threads", options.threads, threadsHelp)
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  app.add_option("--seconds", options.seconds, "measured time")->check(CLI::Range(0.1, 3600.0));
  app.add_option("--warmup", options.warmup, "unmeasured time first")
      ->check(CLI::Range(0.0, 600.0));
}

}  // namespace qel::bench
