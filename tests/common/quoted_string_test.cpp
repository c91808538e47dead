#include "common/quoted_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel {
namespace {

// Each row: a text and its bytes under the three callers' rules, so that a
// change to one caller's bytes shows in its own column.
struct QuoteCase {
  const char* name;
  std::string text;
  std::string json;          // QuoteStyle::json: the development node, the key tool
  std::string htmlSafeJson;  // QuoteStyle::htmlSafeJson: the wallet API's replies
  std::string logText;       // QuoteStyle::logText: file names in the log's error texts
};

TEST(Quoted, EachCallersBytes) {
  const std::vector<QuoteCase> cases = {
      {"empty", "", R"("")", R"("")", R"("")"},
      {"plain", "abc 123/", R"("abc 123/")", R"("abc 123/")", R"("abc 123/")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"line feed, return, tab", "\n\r\t", R"("\n\r\t")", R"("\n\r\t")", R"("\n\r\t")"},
      {"other control bytes", std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")",
       R"("\u0000\u0001\u001b\u001f")", R"("\x00\x01\x1b\x1f")"},
      {"delete", "\x7f", "\"\x7f\"", "\"\x7f\"", R"("\x7f")"},
      {"html characters", "<a>&", R"("<a>&")", R"("\u003ca\u003e\u0026")", R"("<a>&")"},
      {"chinese", "节点已断开", "\"节点已断开\"", "\"节点已断开\"", "\"节点已断开\""},
      {"four bytes", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", "\"\xf0\x9f\x98\x80\"",
       "\"\xf0\x9f\x98\x80\""},
      {"line and paragraph separators", "\xe2\x80\xa8|\xe2\x80\xa9",
       "\"\xe2\x80\xa8|\xe2\x80\xa9\"", R"("\u2028|\u2029")", "\"\xe2\x80\xa8|\xe2\x80\xa9\""},
      {"a bad byte", "bad \xff byte", "\"bad \xef\xbf\xbd byte\"", R"("bad \ufffd byte")",
       "\"bad \xff byte\""},
      {"a cut sequence", "cut \xe8\x8a", "\"cut \xef\xbf\xbd\xef\xbf\xbd\"",
       R"("cut \ufffd\ufffd")", "\"cut \xe8\x8a\""},
      {"a surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
       R"("\ufffd\ufffd\ufffd")", "\"\xed\xa0\x80\""},
      {"escapes between plain runs", "ab\"cd<ef\x01gh", R"("ab\"cd<ef\u0001gh")",
       R"("ab\"cd\u003cef\u0001gh")", R"("ab\"cd<ef\x01gh")"},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoted(c.text, QuoteStyle::json), c.json);
    EXPECT_EQ(quoted(c.text, QuoteStyle::htmlSafeJson), c.htmlSafeJson);
    EXPECT_EQ(quoted(c.text, QuoteStyle::logText), c.logText);
  }
}

TEST(Quoted, AppendsToWhatIsThere) {
  std::string out = "{\"k\":";
  appendQuoted(out, "v", QuoteStyle::json);
  EXPECT_EQ(out, "{\"k\":\"v\"");
}

}  // namespace
}  // namespace qel
