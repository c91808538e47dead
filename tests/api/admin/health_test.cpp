/*
 * Gives healthReply a node height or an error and compares the status, content type and exact JSON
 * body, with no server involved.
 */
#include "api/admin/health.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::api {
namespace {

TEST(AdminHealth, Replies) {
  struct Case {
    Result<std::uint64_t> height;
    unsigned status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {std::uint64_t{0}, 200, "{\"status\":\"ok\",\"height\":0}"},
      {std::uint64_t{18446744073709551615u}, 200,
       "{\"status\":\"ok\",\"height\":18446744073709551615}"},
      {Error("rpc error: code = Unavailable desc = failed to connect to all addresses"), 503,
       "{\"status\":\"unavailable\",\"error\":\"rpc error: code = Unavailable desc = failed to "
       "connect to all addresses\"}"},
      {Error("a \"quoted\" <text>"), 503,
       "{\"status\":\"unavailable\",\"error\":\"a \\\"quoted\\\" \\u003ctext\\u003e\"}"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = healthReply(c.height);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, c.body);
  }
}

}  // namespace
}  // namespace qel::api
