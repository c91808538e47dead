/*
 * Checks that appendJsonString writes a quoted JSON string, escaping quotes, backslashes and
 * control characters and keeping valid UTF-8 as it is.
 */
#include "chain/json_string.hpp"

#include <gtest/gtest.h>

namespace qel::chain {
namespace {

TEST(JsonString, EscapesAndRepairs) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  // Each invalid byte becomes its own U+FFFD, so the cut-off pair \xe8\x8a yields two.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\rtab\t", R"("line\nfeed\rtab\t")"},
      {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"节点已断开", "\"节点已断开\""},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
      {"cut \xe8\x8a", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    std::string out;
    appendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

}  // namespace
}  // namespace qel::chain
