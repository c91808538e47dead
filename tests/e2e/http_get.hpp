#pragma once
// One HTTP GET on a fresh connection, as a wallet back end sends it.

#include <cstdint>
#include <string>

namespace qel::e2e {

struct HttpReply {
  int status = 0;  // 0 when no reply came
  std::string body;
};

HttpReply httpGet(const std::string& host, std::uint16_t port, const std::string& target);

// Percent-encodes a query parameter value.
std::string urlEncode(const std::string& text);

}  // namespace qel::e2e
