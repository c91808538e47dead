/*
 * Checks LatencyHistogram through the text it writes, because that is where the separate
 * observations become cumulative buckets, a sum in seconds and a count. The tests observe chosen
 * durations, write the histogram into an ExpositionWriter and compare the resulting lines; the
 * last one does so after several threads have shared a histogram.
 */
#include "api/metrics/histogram.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qel::api::metrics {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The "_bucket" lines of a histogram without labels, "le value" each.
std::vector<std::string> bucketLines(const LatencyHistogram& h) {
  ExpositionWriter out;
  h.write(out, "h", {});
  std::vector<std::string> lines;
  std::string text = out.take();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("h_bucket{le=\"")) {
      // The prefix h_bucket{le=" has 13 characters, so the bound starts there and ends at the next
      // quote. Adding 3 steps over the quote, the brace and the blank to the value.
      const std::size_t close = line.find('"', 13);
      lines.push_back(line.substr(13, close - 13) + " " + line.substr(close + 3));
    }
    at = end + 1;
  }
  return lines;
}

TEST(LatencyHistogram, BoundsAreInclusiveAndCumulative) {
  LatencyHistogram h;
  h.observe(nanoseconds(0));      // first bucket
  h.observe(milliseconds(1));     // exactly 0.001: still the first
  h.observe(microseconds(1001));  // above: 0.0025
  h.observe(milliseconds(300));   // 0.5
  h.observe(seconds(10));         // the last bound
  h.observe(seconds(11));         // +Inf
  h.observe(nanoseconds(-5));     // a clock going back counts as 0
  // A bucket also counts what lies in the smaller ones. 0, exactly 1 ms and the negative duration
  // give 3 at 0.001; 1001 microseconds make 4 from 0.0025 on; 300 ms make 5 at 0.5; 10 s make 6 at
  // the last bound, and 11 s show only in +Inf as 7.
  const std::vector<std::string> expected = {
      "0.001 3", "0.0025 4", "0.005 4", "0.01 4", "0.025 4", "0.05 4", "0.1 4",
      "0.25 4",  "0.5 5",    "1 5",     "2.5 5",  "5 5",     "10 6",   "+Inf 7",
  };
  EXPECT_EQ(bucketLines(h), expected);
  EXPECT_EQ(h.count(), 7u);
}

TEST(LatencyHistogram, WritesLabelsSumAndCount) {
  LatencyHistogram h;
  h.observe(milliseconds(250));
  h.observe(milliseconds(1250));
  ExpositionWriter out;
  const Label labels[] = {{"route", "/r"}};
  h.write(out, "d", labels);
  const std::string text = out.take();
  // The le label comes after the caller's own labels. The sum is 0.25 + 1.25 = 1.5 seconds, and
  // the count closes the output.
  EXPECT_NE(text.find("d_bucket{route=\"/r\",le=\"0.25\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("d_bucket{route=\"/r\",le=\"2.5\"} 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("d_bucket{route=\"/r\",le=\"+Inf\"} 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("d_sum{route=\"/r\"} 1.5\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("d_count{route=\"/r\"} 2\n")) << text;
}

TEST(LatencyHistogram, ConcurrentObservationsAreAllCounted) {
  LatencyHistogram h;
  constexpr int kThreads = 8;
  constexpr int kEach = 10000;
  std::vector<std::thread> threads;
  // Thread t observes t milliseconds, so an update lost in any thread but the first changes the
  // sum as well as the count. The threads are joined before either is read.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&h, t] {
      for (int i = 0; i < kEach; ++i) h.observe(milliseconds(t));
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(h.count(), static_cast<std::uint64_t>(kThreads * kEach));
  ExpositionWriter out;
  h.write(out, "h", {});
  // 10000 each of 0..7 ms: 28 * 10000 ms in all.
  EXPECT_NE(out.text().find("h_sum 280\n"), std::string::npos) << out.text();
}

}  // namespace
}  // namespace qel::api::metrics
