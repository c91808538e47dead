/*
 * Checks that text of any bytes becomes a quoted JSON string of valid UTF-8, and that the UTF-8
 * helper measures the sequence at the start of a text. Both tests compare table rows with exact
 * results.
 */
#include "chain/json_string.hpp"

#include <gtest/gtest.h>

#include "chain/utf8.hpp"

namespace qel::chain {
namespace {

TEST(JsonString, EscapesAndRepairs) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  // Valid multi-byte text passes through unescaped. Each byte that belongs to no valid sequence
  // becomes its own U+FFFD (ef bf bd), so the cut-off pair e8 8a gives two of them.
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

TEST(Utf8, SequenceLengths) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  // Zero means that no valid sequence starts here, which includes empty text. The pair c0 af would
  // decode to 0x2f, which fits one byte, and ed a0 80 to U+D800.
  const Case cases[] = {
      {"", 0},
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xc0\xaf", 0},  // overlong form
      {"\xe8\x8a\x82", 3},
      {"\xed\xa0\x80", 0},  // surrogate
      {"\xf0\x9f\x98\x80", 4},
      {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xe8\x8a", 0},          // ends early
  };
  for (const Case& c : cases) EXPECT_EQ(utf8SequenceLength(c.text), c.length);
}

}  // namespace
}  // namespace qel::chain
