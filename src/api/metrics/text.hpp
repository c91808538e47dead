#pragma once
// The Prometheus text exposition format (version 0.0.4), written into one
// growing buffer:
//
//   # HELP qel_node_up 1 while the chain node answers the watch loop, else 0.
//   # TYPE qel_node_up gauge
//   qel_node_up{node="10.0.0.5:9090"} 1
//   qel_http_requests_total{route="/api/GetNonce",code="200",outcome="success"} 3
//
// A family's HELP and TYPE lines come before its samples. Label values
// escape backslash, double quote and line feed; HELP texts backslash and
// line feed. Every line ends with a line feed.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace qel::api::metrics {

inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

struct Label {
  std::string_view name;
  std::string_view value;
};
using Labels = std::span<const Label>;

class ExpositionWriter {
 public:
  // `type` is one of counter, gauge, histogram.
  void family(std::string_view name, std::string_view type, std::string_view help);

  void sample(std::string_view name, Labels labels, std::uint64_t value);
  void sample(std::string_view name, Labels labels, double value);
  void sample(std::string_view name, std::initializer_list<Label> labels, std::uint64_t value) {
    sample(name, Labels(labels.begin(), labels.size()), value);
  }
  void sample(std::string_view name, std::initializer_list<Label> labels, double value) {
    sample(name, Labels(labels.begin(), labels.size()), value);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void head(std::string_view name, Labels labels);

  std::string out_;
};

// A number as the format writes it: the shortest text that reads back as
// the same double ("0.005", "1", "1.5e-07"); "+Inf", "-Inf", "NaN".
std::string numberText(double value);

}  // namespace qel::api::metrics
