#pragma once
// A latency histogram of lock-free counters: observations from any number
// of threads at once, each one relaxed atomic add per counter touched.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "api/metrics/text.hpp"

namespace qel::api::metrics {

class LatencyHistogram {
 public:
  // Upper bounds of the buckets, in seconds; one more bucket, +Inf, follows.
  static constexpr std::array<double, 13> kBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                     0.25,  0.5,    1,     2.5,  5,     10};

  void observe(std::chrono::nanoseconds elapsed);

  // The samples <name>_bucket (cumulative, with "le"), <name>_sum (seconds)
  // and <name>_count, each with `labels` in front of "le". A scrape that
  // runs beside observations may see one of them a little ahead of the
  // others; _count is the sum of the buckets it wrote.
  void write(ExpositionWriter& out, std::string_view name, Labels labels) const;

  std::uint64_t count() const;

 private:
  std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> buckets_{};
  std::atomic<std::uint64_t> sumNanoseconds_{0};
};

}  // namespace qel::api::metrics
