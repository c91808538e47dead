#pragma once
// One HTTP GET on a fresh connection, as a wallet back end sends it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::e2e {

struct HttpReply {
  int status = 0;  // 0 when no reply came
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;  // the header fields, in order

  // The value of a header field (its name in any letter case); empty when absent.
  std::string field(std::string_view name) const;
};

// Gives up (status 0) when the reply has not come within `bound`.
HttpReply httpGet(const std::string& host, std::uint16_t port, const std::string& target,
                  std::chrono::milliseconds bound = std::chrono::seconds(60));

// Percent-encodes a query parameter value.
std::string urlEncode(const std::string& text);

}  // namespace qel::e2e
