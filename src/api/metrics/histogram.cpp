/*
 * Sorts each observed duration into exactly one bucket and adds it to a running sum in whole
 * nanoseconds. Buckets are stored separately, not cumulatively, so that an observation touches
 * just two counters. write() adds them up as it goes and turns the sum into seconds.
 */
#include "api/metrics/histogram.hpp"

#include <string>
#include <vector>

namespace qel::api::metrics {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

void LatencyHistogram::observe(std::chrono::nanoseconds elapsed) {
  // A negative duration counts as zero, as the sum is unsigned.
  const std::int64_t ns = elapsed.count() < 0 ? 0 : elapsed.count();
  const double seconds = static_cast<double>(ns) / kNanosecondsPerSecond;
  // Bounds are inclusive: 5 ms is 0.005 s, passes 0.001 and 0.0025 and stops at index 2. Above 10
  // s the index ends at 13, the +Inf bucket.
  std::size_t bucket = 0;
  while (bucket < kBounds.size() && seconds > kBounds[bucket]) ++bucket;
  buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  sumNanoseconds_.fetch_add(static_cast<std::uint64_t>(ns), std::memory_order_relaxed);
}

std::uint64_t LatencyHistogram::count() const {
  std::uint64_t total = 0;
  for (const auto& bucket : buckets_) total += bucket.load(std::memory_order_relaxed);
  return total;
}

void LatencyHistogram::write(ExpositionWriter& out, std::string_view name, Labels labels) const {
  const std::string bucketName = std::string(name) + "_bucket";
  std::vector<Label> withLe(labels.begin(), labels.end());
  withLe.push_back({"le", ""});
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    const std::string le = i < kBounds.size() ? numberText(kBounds[i]) : "+Inf";
    withLe.back().value = le;
    out.sample(bucketName, withLe, cumulative);
  }
  const double sum =
      static_cast<double>(sumNanoseconds_.load(std::memory_order_relaxed)) / kNanosecondsPerSecond;
  out.sample(std::string(name) + "_sum", labels, sum);
  out.sample(std::string(name) + "_count", labels, cumulative);
}

}  // namespace qel::api::metrics
