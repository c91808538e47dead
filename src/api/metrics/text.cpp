/*
 * Builds Prometheus exposition text by appending to one string. The caller starts a family and
 * then adds its samples; nothing here checks that order. Both kinds of sample share the code for
 * name and labels and differ in how the value is printed.
 */
#include "api/metrics/text.hpp"

#include <charconv>
#include <cmath>

namespace qel::api::metrics {
namespace {

void appendEscaped(std::string& out, std::string_view text, bool quotes) {
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quotes) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string numberText(double value) {
  // to_chars would spell these values "nan" and "inf", so they are handled first.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no closing zero byte, so the length comes from result.ptr.
  return std::string(buffer, result.ptr);
}

void ExpositionWriter::family(std::string_view name, std::string_view type, std::string_view help) {
  out_.append("# HELP ").append(name).append(" ");
  appendEscaped(out_, help, false);
  out_.append("\n# TYPE ").append(name).append(" ").append(type).append("\n");
}

void ExpositionWriter::head(std::string_view name, Labels labels) {
  out_.append(name);
  if (labels.empty()) {
    out_ += ' ';
    return;
  }
  // The first label opens the brace and each later one follows a comma.
  char separator = '{';
  for (const Label& label : labels) {
    out_ += separator;
    out_.append(label.name).append("=\"");
    appendEscaped(out_, label.value, true);
    out_ += '"';
    separator = ',';
  }
  out_.append("} ");
}

void ExpositionWriter::sample(std::string_view name, Labels labels, std::uint64_t value) {
  head(name, labels);
  // Stays in integers, since a double would round some counts above 2^53.
  out_.append(std::to_string(value)).append("\n");
}

void ExpositionWriter::sample(std::string_view name, Labels labels, double value) {
  head(name, labels);
  out_.append(numberText(value)).append("\n");
}

}  // namespace qel::api::metrics
