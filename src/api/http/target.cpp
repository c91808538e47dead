/*
 * Splits a request target into a decoded path and a raw query, first cutting scheme and authority
 * off an absolute form.
 */
#include "api/http/target.hpp"

#include "api/http/params.hpp"

namespace qel::api {
namespace {

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<HttpTarget> splitTarget(std::string_view target) {
  for (const std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    if (!startsWithNoCase(target, scheme)) continue;
    // The authority ends where the path or the query begins; no path is "/".
    const std::size_t end = target.find_first_of("/?", scheme.size());
    target = end == std::string_view::npos ? std::string_view() : target.substr(end);
    if (target.empty() || target[0] == '?') {
      HttpTarget root{"/", {}};
      if (!target.empty()) root.query = target.substr(1);
      return root;
    }
    break;
  }
  if (target.empty() || target[0] != '/') return std::nullopt;
  // Split before decoding, so that an escaped "?" stays in the path: "/a%3Fb?c=1" gives path
  // "/a?b" and query "c=1".
  const std::size_t mark = target.find('?');
  auto path = percentDecode(target.substr(0, mark), /*plusIsBlank=*/false);
  if (!path) return std::nullopt;
  HttpTarget out{std::move(*path), {}};
  if (mark != std::string_view::npos) out.query = target.substr(mark + 1);
  return out;
}

}  // namespace qel::api
