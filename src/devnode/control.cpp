/*
 * Turns an HTTP method, target and body into a JSON reply, by way of a fixed route table and calls
 * on the ledger or the fault injector. The helpers hand errors back as Result, and handle() gives
 * them their status. Checks run in a fixed order: path, method, presence of a ledger, query names,
 * then values. The first one that fails decides the reply, before anything is changed.
 */
#include "devnode/control.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "chain/json_string.hpp"
#include "common/url_query.hpp"

namespace qel::devnode {
namespace {

using Query = std::map<std::string, std::string, std::less<>>;

// The text may echo caller input such as a path or a parameter name, so it goes through
// appendJsonString, which also supplies the quotes missing from the literal here.
ControlReply failure(unsigned status, std::string_view text) {
  std::string body = "{\"error\":";
  chain::appendJsonString(body, text);
  return {status, body + "}"};
}

// The parameters of the query, each at most once and all of them known.
Result<Query> parseQuery(std::string_view query, std::initializer_list<std::string_view> known) {
  Query out;
  std::optional<Error> refused;
  // The callback cannot return from parseQuery, so it leaves its error in `refused` and returns
  // false. Names are compared after decoding, so an escaped spelling of a known name counts as
  // that name, also when looking for duplicates.
  forEachQueryItem(query, [&](const QueryItem& item) {
    auto name = percentDecode(item.name, /*plusIsBlank=*/true);
    auto value = percentDecode(item.value, /*plusIsBlank=*/true);
    if (!name || !value)
      refused = Error("invalid percent escape in the query");
    else if (std::find(known.begin(), known.end(), *name) == known.end())
      refused = Error("unknown parameter " + *name);
    else if (!out.emplace(*name, *value).second)
      refused = Error("parameter " + *name + " given twice");
    return !refused;
  });
  if (refused) return *refused;
  return out;
}

// A decimal count from `low` to `high`; `fallback` when absent.
Result<std::uint64_t> countParameter(const Query& query, std::string_view name,
                                     std::uint64_t fallback, std::uint64_t low,
                                     std::uint64_t high) {
  // The fallback stands in for an absent parameter only and is not range-checked. One that is
  // present but empty, as in "blocks=", is refused.
  const auto found = query.find(name);
  if (found == query.end()) return fallback;
  const std::string& text = found->second;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  // from_chars takes no sign or leading blank for an unsigned value and stops at the first
  // non-digit. "12x" therefore fails on `end`, a number above 64 bits on `error`, and 1001 against
  // a high of 1000 on the range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return Error(std::string(name) + " must be a whole number from " + range + ", got \"" + text +
                 "\"");
  return value;
}

// Splits the text into lines without blanks at either end, dropping empty ones: "a\r\n\n b" gives
// "a" and "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// `before` is pasted in as raw JSON and must be empty or end in a comma: "\"id\":3," with height 7
// gives {"id":3,"height":7}.
ControlReply heightReply(std::string_view before, std::uint64_t height) {
  return {200, "{" + std::string(before) + "\"height\":" + std::to_string(height) + "}"};
}

}  // namespace

ControlReply Control::handle(std::string_view method, std::string_view target,
                             std::string_view body) {
  const auto mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view queryText =
      mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);

  struct Route {
    std::string_view path, method;
  };
  static constexpr Route kRoutes[] = {
      {"/status", "GET"}, {"/mine", "POST"},   {"/snapshot", "POST"}, {"/revert", "POST"},
      {"/faults", "GET"}, {"/faults", "POST"}, {"/faults", "DELETE"}};
  // Collects the methods of every row with this path. If it stays empty the path is unknown (404);
  // if it is filled without a match the method is wrong (405), and the text can list what the path
  // takes, such as "GET, POST, DELETE".
  std::string allowed;
  bool matched = false;
  for (const auto& route : kRoutes) {
    if (route.path != path) continue;
    allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
    matched = matched || route.method == method;
  }
  if (allowed.empty()) return failure(404, "no route " + std::string(path));
  if (!matched)
    return failure(405, std::string(path) + " takes " + allowed + ", not " + std::string(method));

  // The chain branches below use ledger_ without testing it again, so a new chain route must stay
  // behind this check. The fault routes work without a ledger.
  const bool chainRoute = path != "/faults";
  if (chainRoute && ledger_ == nullptr)
    return failure(400, "the fixed answers keep no chain: " + std::string(path) + " needs one");
  const auto query =
      parseQuery(queryText, path == "/mine"     ? std::initializer_list<std::string_view>{"blocks"}
                            : path == "/revert" ? std::initializer_list<std::string_view>{"id"}
                            : path == "/faults" ? std::initializer_list<std::string_view>{"rpc"}
                                                : std::initializer_list<std::string_view>{});
  if (!query) return failure(400, query.error().text());
  // A change the state file refused is the node's trouble, not the caller's.
  const auto refused = [](const Error& error) {
    return failure(error.text().starts_with(kNotWritten) ? 503 : 400, error.text());
  };

  if (path == "/status")
    return {200, "{\"height\":" + std::to_string(ledger_->height()) +
                     ",\"pending\":" + std::to_string(ledger_->pendingCount()) + "}"};
  if (path == "/mine") {
    auto blocks = countParameter(*query, "blocks", 1, 1, kMaxMineBlocks);
    if (!blocks) return failure(400, blocks.error().text());
    auto height = ledger_->mine(*blocks);
    if (!height) return refused(height.error());
    return heightReply("", *height);
  }
  if (path == "/snapshot") {
    const std::uint64_t id = ledger_->snapshot();
    return heightReply("\"id\":" + std::to_string(id) + ",", ledger_->height());
  }
  if (path == "/revert") {
    // The id has no default, so its absence is caught here and the fallback 0 in the next call is
    // never used.
    if (!query->contains("id")) return failure(400, "id is missing: POST /revert?id=ID");
    auto id = countParameter(*query, "id", 0, 1, std::numeric_limits<std::uint64_t>::max());
    if (!id) return failure(400, id.error().text());
    auto height = ledger_->revert(*id);
    if (!height) return refused(height.error());
    return heightReply("\"id\":" + std::to_string(*id) + ",", *height);
  }
  // The faults.
  if (method == "POST") {
    // All lines are parsed before the first rule is set, so a bad third line leaves the two good
    // ones above it without effect.
    std::vector<FaultRule> rules;
    for (const std::string_view line : lines(body)) {
      auto rule = parseFaultRule(line);
      if (!rule) return failure(400, rule.error().text());
      rules.push_back(std::move(*rule));
    }
    if (rules.empty())
      return failure(400, "no fault in the body: want RPC:KIND[=VALUE],... one a line");
    for (auto& rule : rules) faults_.set(std::move(rule));
  } else if (method == "DELETE") {
    const auto rpc = query->find("rpc");
    // An absent rpc is passed to clear() as an empty name. Without this check "?rpc=" would do the
    // same as a request naming no rpc.
    if (rpc != query->end() && rpc->second.empty()) return failure(400, "rpc is empty");
    if (auto cleared = faults_.clear(rpc == query->end() ? "" : rpc->second); !cleared)
      return failure(400, cleared.error().text());
  }
  // GET skips both branches above and lands here; POST and DELETE reply with the state after their
  // change.
  return {200, faults_.json()};
}

}  // namespace qel::devnode
