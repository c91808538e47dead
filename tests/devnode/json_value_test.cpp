// The JSON value of the Ethereum face: what it reads, what it refuses, and
// that what it writes reads back the same.
#include "devnode/json_value.hpp"

#include <gtest/gtest.h>

namespace qel::devnode {
namespace {

TEST(JsonValue, WritesWhatItReadsInCompactForm) {
  struct Case {
    std::string text, written;
  };
  const std::vector<Case> cases = {
      {R"( {"a" : [1, -2, 18446744073709551615, 1.5, 1.0, 2e3, true, false, null]} )",
       R"({"a":[1,-2,18446744073709551615,1.5,1.0,2000.0,true,false,null]})"},
      {R"({"k":"\u00e9\n\"\\","k":2})", "{\"k\":\"\xc3\xa9\\n\\\"\\\\\",\"k\":2}"},
      {R"("\u0001")", R"("\u0001")"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) {
    auto value = readJson(c.text);
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().text();
    EXPECT_EQ(toJson(*value), c.written);
    auto again = readJson(toJson(*value));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *value) << c.text;
  }
  // A key given twice: find() sees the first.
  EXPECT_EQ(toJson(*readJson(R"({"k":1,"k":2})")->find("k")), "1");
}

TEST(JsonValue, RefusesWhatIsNotOneValue) {
  for (const std::string text : {"", "{", "[1,]", "1 2", "\"\xff\"", "01", "nul"})
    EXPECT_FALSE(readJson(text).ok()) << text;
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  EXPECT_EQ(readJson(deep).error().text(), "nested deeper than 64");
  EXPECT_TRUE(readJson(std::string(64, '[') + std::string(64, ']')).ok());
}

}  // namespace
}  // namespace qel::devnode
