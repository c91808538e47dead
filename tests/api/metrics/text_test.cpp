/*
 * Fixes the exact bytes of the metrics text: family headers, samples with and without labels,
 * escaping, and the spelling of numbers.
 */
#include "api/metrics/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qel::api::metrics {
namespace {

TEST(MetricsText, FamilyAndSamplesExactBytes) {
  ExpositionWriter out;
  out.family("qel_x_total", "counter", "Things counted.");
  out.sample("qel_x_total", {}, std::uint64_t{0});
  // The largest unsigned 64-bit value must keep all its digits; on a way through double it would
  // be rounded up to 18446744073709551616.
  out.sample("qel_x_total", {{"route", "/api/GetNonce"}, {"status", "200"}},
             std::uint64_t{18446744073709551615u});
  out.sample("qel_y", {{"a", "b"}}, 1.5);
  EXPECT_EQ(out.text(),
            "# HELP qel_x_total Things counted.\n"
            "# TYPE qel_x_total counter\n"
            "qel_x_total 0\n"
            "qel_x_total{route=\"/api/GetNonce\",status=\"200\"} 18446744073709551615\n"
            "qel_y{a=\"b\"} 1.5\n");
}

TEST(MetricsText, EscapesLabelValuesAndHelp) {
  ExpositionWriter out;
  // Backslash and newline are escaped in help text as in label values, but quotes only in label
  // values, where they would end the value.
  out.family("m", "gauge", "a \\ b \"q\"\nnext");
  out.sample("m", {{"l", "x\\y\"z\nw"}}, std::uint64_t{1});
  EXPECT_EQ(out.text(),
            "# HELP m a \\\\ b \"q\"\\nnext\n"
            "# TYPE m gauge\n"
            "m{l=\"x\\\\y\\\"z\\nw\"} 1\n");
}

TEST(MetricsText, NumberTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // 1632999909.123 must keep its 13 digits, where a stream would by default print six, and the
  // infinities and NaN need the format's own spelling.
  const std::vector<Case> cases = {
      {0.0, "0"},
      {1.0, "1"},
      {0.005, "0.005"},
      {2.5, "2.5"},
      {1e-7, "1e-07"},
      {1632999909.123, "1632999909.123"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace qel::api::metrics
