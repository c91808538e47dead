#pragma once
// URL query strings: the percent-decoding of names and values, and the
// split of a query into its name=value items.

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// "%XX" as the byte of two hex digits (either case), and "+" as a blank
// when `plusIsBlank`; none when a "%" is not followed by two hex digits.
// A refused text is refused before anything is copied: no part of it (it
// may be a key) is left behind in memory.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank);

// The same, except that a "%" not followed by two hex digits stays as it
// is (how gRPC reads its grpc-message trailer).
std::string percentDecodeLenient(std::string_view text, bool plusIsBlank);

// One item of a query, still encoded. An item without "=" has the empty
// value; the value runs to the item's end, "=" included.
struct QueryItem {
  std::string_view name;
  std::string_view value;
};

// Calls `visit(QueryItem)` for each item of `query` (split at "&"; empty
// items are passed over), in order, until it returns false.
template <class Visit>
void forEachQueryItem(std::string_view query, Visit visit) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    if (!visit(QueryItem{item.substr(0, equals), value})) return;
  }
}

}  // namespace qel
