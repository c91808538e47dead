/*
 * Compares the exact text coming out of a JsonWriter with expected JSON, from single strings and
 * numbers up to nested documents. The string and number tests feed one value to a new compact
 * writer, while the sample document goes through both styles, so that only its white space may
 * differ. The encoding tests use writeJson and writeMember, which turn C++ values into output of
 * the same writer, and the last test fixes which name selects which style.
 */
#include "api/json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/json/encode.hpp"

namespace qel::api {
namespace {

std::string quotedIn(std::string_view text) {
  JsonWriter w(JsonStyle::Compact);
  w.string(text);
  return w.take();
}

struct EscapeCase {
  const char* name;
  std::string input;
  std::string expected;  // the JSON text, quotes included
};

TEST(JsonWriterStrings, EscapesAndUtf8) {
  const std::vector<EscapeCase> cases = {
      {"empty", "", R"("")"},
      {"plain", "abc 123", R"("abc 123")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line feed, return, tab", "\n\r\t", R"("\n\r\t")"},
      {"other control bytes", std::string("\x00\x01\x08\x0c\x1f", 5),
       R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"delete stays", "\x7f", "\"\x7f\""},
      {"html characters", "<a>&", R"("\u003ca\u003e\u0026")"},
      {"slash stays", "a/b", R"("a/b")"},
      {"chinese as is", "操作成功", "\"操作成功\""},
      {"four-byte as is", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"line and paragraph separators", "\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"other E2 80 sequence stays", "\xE2\x80\xA6", "\"\xE2\x80\xA6\""},
      {"lone continuation byte", "a\x80z", R"("a\ufffdz")"},
      {"truncated sequence: one per byte", "\xE6\x93", R"("\ufffd\ufffd")"},
      {"truncated at the end after text", "ok\xF0\x9F\x98", R"("ok\ufffd\ufffd\ufffd")"},
      {"overlong two-byte", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"overlong three-byte", "\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"byte FF", "\xFF", R"("\ufffd")"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"invalid lead then valid", "\xC3\xC3\xA9", "\"\\ufffd\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedIn(c.input), c.expected) << c.name;
}

// The limits of the 64-bit types must keep their last digits, which a detour through double would
// lose: 18446744073709551615 would become 18446744073709551616. The std::uint8_t case makes sure
// that a byte type prints as 255 and not as a character.
TEST(JsonWriterNumbers, ExactIntegers) {
  struct Case {
    std::string expected;
    void (*write)(JsonWriter&);
  };
  const std::vector<Case> cases = {
      {"0", [](JsonWriter& w) { w.number(0); }},
      {"18446744073709551615",
       [](JsonWriter& w) { w.number(std::numeric_limits<std::uint64_t>::max()); }},
      {"9223372036854775807",
       [](JsonWriter& w) { w.number(std::numeric_limits<std::int64_t>::max()); }},
      {"-9223372036854775808",
       [](JsonWriter& w) { w.number(std::numeric_limits<std::int64_t>::min()); }},
      {"1001", [](JsonWriter& w) { w.number(std::int64_t{1001}); }},
      {"255", [](JsonWriter& w) { w.number(std::uint8_t{255}); }},
      {"-1", [](JsonWriter& w) { w.number(-1); }},
      {"true", [](JsonWriter& w) { w.boolean(true); }},
      {"false", [](JsonWriter& w) { w.boolean(false); }},
      {"null", [](JsonWriter& w) { w.null(); }},
  };
  for (const auto& c : cases) {
    JsonWriter w(JsonStyle::Compact);
    c.write(w);
    EXPECT_EQ(w.text(), c.expected);
  }
}

// One document with nesting, empty containers and every kind of value.
void writeSample(JsonWriter& w) {
  // Inside an object a key comes before its value, inside an array a value stands alone. The
  // commas are the writer's work, as none of these calls asks for one.
  w.beginObject();
  writeMember(w, "a", 1);
  w.key("list");
  w.beginArray();
  w.number(std::uint64_t{18446744073709551615u});
  w.string("x<y");
  w.beginObject();
  writeMember(w, "k", nullptr);
  w.endObject();
  w.beginArray();
  w.endArray();
  w.endArray();
  w.key("empty");
  w.beginObject();
  w.endObject();
  writeMember(w, "ok", true);
  w.endObject();
}

TEST(JsonWriterLayout, CompactHasNoBlanks) {
  JsonWriter w(JsonStyle::Compact);
  writeSample(w);
  EXPECT_EQ(
      w.text(),
      R"({"a":1,"list":[18446744073709551615,"x\u003cy",{"k":null},[]],"empty":{},"ok":true})");
}

TEST(JsonWriterLayout, IndentedTwoBlanksPerLevel) {
  JsonWriter w(JsonStyle::Indented);
  writeSample(w);
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    18446744073709551615,\n"
            "    \"x\\u003cy\",\n"
            "    {\n"
            "      \"k\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"ok\": true\n"
            "}");
}

// Empty containers stay on one line in the indented style too, so both styles must give the same
// text here.
TEST(JsonWriterLayout, TopLevelEmptyContainersAndScalars) {
  for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Indented}) {
    JsonWriter array(style);
    writeJson(array, std::vector<int>{});
    EXPECT_EQ(array.text(), "[]");
    JsonWriter object(style);
    writeJson(object, JsonEmptyObject{});
    EXPECT_EQ(object.text(), "{}");
    JsonWriter text(style);
    writeJson(text, "a");
    EXPECT_EQ(text.text(), "\"a\"");
  }
}

TEST(JsonWriterLayout, KeysAreEscapedLikeStrings) {
  JsonWriter w(JsonStyle::Compact);
  w.beginObject();
  writeMember(w, "a\"<", std::string("v"));
  w.endObject();
  EXPECT_EQ(w.text(), R"({"a\"\u003c":"v"})");
}

// An empty optional is written as null and keeps its place in the array instead of being skipped,
// so four values give four elements.
TEST(JsonEncode, ListsAndOptionals) {
  JsonWriter w(JsonStyle::Compact);
  w.beginArray();
  writeJson(w, std::vector<std::string>{"a", "b"});
  writeJson(w, std::optional<int>{});
  writeJson(w, std::optional<int>{5});
  writeJson(w, std::vector<std::vector<int>>{{1}, {}});
  w.endArray();
  EXPECT_EQ(w.text(), R"([["a","b"],null,5,[[1],[]]])");
}

// The match is exact and depends on case: PROD and the empty name fall back to the indented style.
TEST(JsonStyle, OnlyProdIsCompact) {
  EXPECT_EQ(jsonStyleFor("prod"), JsonStyle::Compact);
  EXPECT_EQ(jsonStyleFor("dev"), JsonStyle::Indented);
  EXPECT_EQ(jsonStyleFor("test"), JsonStyle::Indented);
  EXPECT_EQ(jsonStyleFor("PROD"), JsonStyle::Indented);
  EXPECT_EQ(jsonStyleFor(""), JsonStyle::Indented);
}

}  // namespace
}  // namespace qel::api
