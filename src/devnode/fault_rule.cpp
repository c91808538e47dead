/*
 * Reads the text of a fault into a FaultRule and writes a rule back as JSON. parseFaultRule cuts
 * the rpc off at the first colon and takes the items from left to right, checking each value as it
 * comes. Rules about which kinds go together are mostly checked after the loop, when the order of
 * the items no longer matters. The first problem found ends the parse with an error that quotes
 * the whole text.
 */
#include "devnode/fault_rule.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "chain/json_string.hpp"
#include "node/rpcs.hpp"
#include "node/status_text.hpp"

namespace qel::devnode {
namespace {

Error invalid(std::string_view text, std::string_view reason) {
  return Error("invalid fault " + std::string(text) + ": " + std::string(reason));
}

// The number must fill the whole text, so "3x", "+3" and " 3" are refused, as is a value too large
// for the type. On failure `out` may already hold the leading digits.
template <class Number>
bool readNumber(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Letters only, lower case: "FAILED_PRECONDITION" and "FailedPrecondition"
// read alike.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<grpc::StatusCode> statusCodeOf(std::string_view text) {
  int number = 0;
  if (readNumber(text, number)) {
    // 0 is OK, which is no failure, so it is refused here and the search by name below starts at 1
    // too.
    if (number < 1 || number > 16) return std::nullopt;
    return static_cast<grpc::StatusCode>(number);
  }
  for (int code = 1; code <= 16; ++code) {
    if (folded(node::codeName(static_cast<grpc::StatusCode>(code))) == folded(text))
      return static_cast<grpc::StatusCode>(code);
  }
  return std::nullopt;
}

bool readDelay(std::string_view text, std::chrono::milliseconds& out) {
  std::uint64_t ms = 0;
  // Reading as unsigned refuses a minus sign, and the limit is checked before the conversion:
  // 600000 passes, 600001 does not.
  if (!readNumber(text, ms) || ms > static_cast<std::uint64_t>(kMaxFaultDelay.count()))
    return false;
  out = std::chrono::milliseconds(ms);
  return true;
}

}  // namespace

Result<FaultRule> parseFaultRule(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return invalid(text, "want RPC:KIND[=VALUE],...");
  FaultRule rule;
  rule.rpc = std::string(text.substr(0, colon));
  if (rule.rpc != "*" &&
      std::find(node::rpcNames.begin(), node::rpcNames.end(), rule.rpc) == node::rpcNames.end())
    return invalid(text, "unknown rpc " + rule.rpc + ": want a Greeter method name or *");
  std::string_view rest = text.substr(colon + 1);
  bool delayed = false, messaged = false;
  while (!rest.empty()) {
    std::string_view item = rest;
    // A message runs to the end of the text: "fail=14,message=a,b" gives the items "fail=14" and
    // "message=a,b". Anything else ends at the next comma.
    if (!rest.starts_with("message=")) {
      const auto comma = rest.find(',');
      item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    } else {
      rest = {};
    }
    const auto equals = item.find('=');
    const std::string_view kind = item.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    // "hang", "hang=true" and "hang=1" mean the same; "hang=false" matches no branch and ends as
    // an unknown kind.
    const bool flagTrue = equals == std::string_view::npos || value == "true" || value == "1";
    // `end` still being answer means that no ending was given yet, so even "hang,hang" is refused.
    const auto ending = [&](FaultEnd end) -> Status {
      if (rule.end != FaultEnd::answer)
        return invalid(text, "fail, hang and drop exclude each other");
      rule.end = end;
      return okStatus();
    };
    if (kind == "delay") {
      // "100-250" sets both bounds, while "100" sets the minimum and copies it to the maximum
      // below, which tells onCall that there is nothing to draw. A missing side, as in "100-",
      // fails to read.
      const auto dash = value.find('-');
      const bool read = dash == std::string_view::npos
                            ? readDelay(value, rule.delayMin)
                            : readDelay(value.substr(0, dash), rule.delayMin) &&
                                  readDelay(value.substr(dash + 1), rule.delayMax);
      if (!read) return invalid(text, "delay must be 0 to 600000 ms, or MIN-MAX");
      if (dash == std::string_view::npos) rule.delayMax = rule.delayMin;
      if (rule.delayMax < rule.delayMin) return invalid(text, "delay MIN-MAX must not fall");
      delayed = true;
    } else if (kind == "fail") {
      const auto code = statusCodeOf(value);
      if (!code) return invalid(text, "unknown status code " + std::string(value));
      QEL_TRY(ending(FaultEnd::fail));
      rule.code = *code;
    } else if (kind == "message") {
      rule.message = std::string(value);
      messaged = true;
    } else if (kind == "hang" && flagTrue) {
      QEL_TRY(ending(FaultEnd::hang));
    } else if (kind == "drop" && flagTrue) {
      QEL_TRY(ending(FaultEnd::drop));
    } else if (kind == "every") {
      // 0 is refused because the field uses it for "no every given".
      if (!readNumber(value, rule.every) || rule.every < 1)
        return invalid(text, "every must be 1 or more");
    } else if (kind == "probability") {
      double p = -1;
      // from_chars for double is in g++ 12's library.
      if (!readNumber(value, p) || !(p >= 0 && p <= 1))
        return invalid(text, "probability must be 0 to 1");
      rule.probability = p;
    } else {
      return invalid(text, "unknown kind " + std::string(item));
    }
  }
  if (rule.every != 0 && rule.probability)
    return invalid(text, "every and probability exclude each other");
  // The flag, not the length of the delay, decides here, so "delay=0" is a valid rule.
  if (!delayed && rule.end == FaultEnd::answer)
    return invalid(text, "want one of delay, fail, hang, drop");
  if (messaged && rule.end != FaultEnd::fail) return invalid(text, "message goes with fail");
  return rule;
}

std::string faultRuleJson(const FaultRule& rule) {
  std::string out = "{\"rpc\":";
  chain::appendJsonString(out, rule.rpc);
  // The maximum is tested because a range may start at 0: 0 to 50 prints as "0-50", while a delay
  // of 0 is left out.
  if (rule.delayMax.count() > 0) {
    out += ",\"delay\":\"" + std::to_string(rule.delayMin.count());
    if (rule.delayMax != rule.delayMin) out += "-" + std::to_string(rule.delayMax.count());
    out += "\"";
  }
  switch (rule.end) {
    case FaultEnd::fail:
      out += ",\"fail\":";
      chain::appendJsonString(out, node::codeName(rule.code));
      out += ",\"message\":";
      chain::appendJsonString(out, rule.message);
      break;
    case FaultEnd::hang:
      out += ",\"hang\":true";
      break;
    case FaultEnd::drop:
      out += ",\"drop\":true";
      break;
    case FaultEnd::answer:
      break;
  }
  if (rule.every != 0) out += ",\"every\":" + std::to_string(rule.every);
  if (rule.probability) {
    char buffer[32];
    // to_chars gives the shortest digits that read back as the same double, at most 24 characters,
    // so the buffer suffices.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *rule.probability);
    out += ",\"probability\":" + std::string(buffer, error == std::errc() ? end : buffer);
  }
  return out + "}";
}

}  // namespace qel::devnode
