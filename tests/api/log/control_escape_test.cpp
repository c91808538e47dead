/*
 * Runs the control-character escaper over a table of texts and their logged forms, and checks that
 * its companion predicate agrees on what needs escaping.
 */
#include "api/log/control_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel::api {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string logged;
};

TEST(ControlEscape, ControlCharactersBecomeEscapesAndEverythingElseStays) {
  // The nul case passes its length, 4, because the literal alone would end at the nul. Bytes c2 9b
  // encode one C1 control character and are escaped as a pair; c2 a9 is a printable sign and
  // stays.
  const EscapeCase cases[] = {
      {"plain", "rpc error: code = Unavailable desc = connection refused",
       "rpc error: code = Unavailable desc = connection refused"},
      {"chinese", "节点已断开 签名错误=", "节点已断开 签名错误="},
      {"backslash and quote", R"(C:\path "x" \n)", R"(C:\path "x" \n)"},
      {"empty", "", ""},
      {"line feed", "a\nb", R"(a\nb)"},
      {"carriage return", "a\r\nb", R"(a\r\nb)"},
      {"tab", "a\tb", R"(a\tb)"},
      {"escape sequence", "\x1b[2J\x1b[31mred", R"(\x1b[2J\x1b[31mred)"},
      {"nul and del", std::string("a\0b\x7f", 4), R"(a\x00b\x7f)"},
      {"c1 control",
       "a\xc2\x9b"
       "31m",
       R"(a\xc2\x9b31m)"},
      {"latin letter after c2", "\xc2\xa9 2027", "\xc2\xa9 2027"},
      {"lone c2 at the end", "a\xc2", "a\xc2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "head ";
    appendControlEscaped(out, c.text);
    EXPECT_EQ(out, "head " + c.logged);
    // The tab case differs from its logged form, so true is wanted; the empty case wants false.
    EXPECT_EQ(hasControlCharacters(c.text), c.text != c.logged);
  }
}

}  // namespace
}  // namespace qel::api
