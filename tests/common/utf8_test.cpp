/*
 * Checks the length of the UTF-8 sequence that a text begins with, where 0 stands for an empty
 * text and for a sequence that is malformed or cut short.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(Utf8, SequenceLengths) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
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
}  // namespace qel
