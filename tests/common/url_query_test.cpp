/*
 * Checks percent decoding and query splitting on small tables of texts. Splitting comes first and
 * leaves names and values encoded, so decoding is a step of its own, done after the cuts at & and
 * =.
 */
#include "common/url_query.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(PercentDecode, EscapesPlusAndRefusals) {
  struct Case {
    std::string text;
    // No value means the whole text is refused, even when a good escape stands before the bad one,
    // as in "ok%41then%zz". The two results differ only for "a+b".
    std::optional<std::string> withPlusBlank, withPlusKept;
  };
  const std::vector<Case> cases = {
      {"%2", std::nullopt, std::nullopt},
      {"%", std::nullopt, std::nullopt},
      {"ab%", std::nullopt, std::nullopt},
      {"%g1", std::nullopt, std::nullopt},
      {"%1g", std::nullopt, std::nullopt},
      {"ok%41then%zz", std::nullopt, std::nullopt},
      {"%%41", std::nullopt, std::nullopt},
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"a+b", "a b", "a+b"},
      {"%41%62%2B", "Ab+", "Ab+"},
      {"%e8%8a%82", "\xe8\x8a\x82", "\xe8\x8a\x82"},
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
      {"%2541", "%41", "%41"},  // decoded once only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percentDecode(c.text, true), c.withPlusBlank);
    EXPECT_EQ(percentDecode(c.text, false), c.withPlusKept);
  }
}

// Copies the items into strings. The callback returns false once the list holds the given number
// of items, which ends the walk: with 2, "a=1&b=2&c=3" yields a and b and never reaches c.
std::vector<std::pair<std::string, std::string>> itemsOf(std::string_view query,
                                                         std::size_t most = 100) {
  std::vector<std::pair<std::string, std::string>> items;
  forEachQueryItem(query, [&](const QueryItem& item) {
    items.emplace_back(item.name, item.value);
    return items.size() < most;
  });
  return items;
}

TEST(ForEachQueryItem, SplitsAtAmpersandAndTheFirstEquals) {
  using Items = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(itemsOf(""), Items{});
  EXPECT_EQ(itemsOf("a=1&b=2"), (Items{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(itemsOf("&&a=1&&"), (Items{{"a", "1"}}));
  EXPECT_EQ(itemsOf("flag&x="), (Items{{"flag", ""}, {"x", ""}}));
  EXPECT_EQ(itemsOf("k=a=b"), (Items{{"k", "a=b"}}));
  EXPECT_EQ(itemsOf("=v"), (Items{{"", "v"}}));
  EXPECT_EQ(itemsOf("a=%41+"), (Items{{"a", "%41+"}}));  // still encoded
  EXPECT_EQ(itemsOf("a=1&b=2&c=3", 2), (Items{{"a", "1"}, {"b", "2"}}));
}

}  // namespace
}  // namespace qel
