/*
 * Checks the step from script text to a Script, that is, an operation name with typed arguments.
 * Most cases go through parseScript and compare either the whole result or the exact error text,
 * which also fixes which failure is reported when several apply. The last two tests skip the
 * parser and call the builders behind the operation words directly, with argument trees that are
 * absent or too short.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/operate.hpp"
#include "script/parse_script.hpp"

namespace qel::script {
namespace {

// The std::uint64_t parameter makes a plain literal such as 500 arrive as the 64-bit number that a
// ScriptArgument holds; txt does the same for text.
ScriptArgument num(std::uint32_t typ, std::uint64_t v) {
  return {typ, v};
}
ScriptArgument txt(std::uint32_t typ, std::string v) {
  return {typ, std::move(v)};
}

TEST(ParseScript, BuildsEachOperation) {
  struct Case {
    std::string text;
    Script want;
  };
  // The first six cases are different spellings of this one call. 0x1F4 is 256 + 240 + 4 = 500 and
  // 0764 is 448 + 48 + 4 = 500, so the base of a number leaves no trace in the result.
  const Script mintGold{"mint", {txt(TOKENID, "GOLD"), num(AMOUNT, 500)}};
  const Case cases[] = {
      {"mint 'GOLD' 500", mintGold},
      {"mint\n'GOLD'\r\n\t500\n", mintGold},
      {"\r\n  mint\t\"GOLD\"\v\f500", mintGold},
      {"mint 'GOLD' 500 7", mintGold},  // extra arguments are not looked at
      {"mint 'GOLD' 0x1F4", mintGold},
      {"mint 'GOLD' 0764", mintGold},
      {"new 'GOLD' 1000 8", {"new", {txt(TOKENID, "GOLD"), num(AMOUNT, 1000), num(AMOUNT, 8)}}},
      {"transfer 'GOLD' 250 'ADDR'",
       {"transfer", {txt(TOKENID, "GOLD"), num(AMOUNT, 250), txt(ADDRESS, "ADDR")}}},
      {"freeze 'GOLD' 'A' 5",
       {"freeze", {txt(TOKENID, "GOLD"), txt(ADDRESS, "A"), num(AMOUNT, 5)}}},
      {"unfreeze 'GOLD' 'A' 0",
       {"unfreeze", {txt(TOKENID, "GOLD"), txt(ADDRESS, "A"), num(AMOUNT, 0)}}},
      {"mint '' 18446744073709551615",
       {"mint", {txt(TOKENID, ""), num(AMOUNT, 18446744073709551615u)}}},
  };
  for (const Case& c : cases) {
    auto got = parseScript(c.text);
    // This has to be an ASSERT, since the lines below dereference the result, which holds a Script
    // only on success.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.text;
    EXPECT_EQ(got->Name(), c.want.name);
  }
}

// A surplus argument is ignored only if it is a constant: a trailing 7 is accepted, but a trailing
// x breaks the grammar. A stray character such as ( gives an ERR token without a lexer message, so
// it needs the separate "unexpected text" error. Argument order differs by operation: transfer
// takes the amount before the address, freeze and unfreeze the address before the amount.
TEST(ParseScript, Refusals) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      // Grammar.
      {"", "Expect Function Name"},
      {"'GOLD' mint", "Expect Function Name"},
      {"mint GOLD 500", "Expect PrimaryExpression"},
      {"mint 'GOLD' 500 x", "Expect PrimaryExpression"},
      // Lexer failures come first: they are why the grammar saw an early end.
      {"mint 'GOLD' 09", "parsing \"09\": invalid syntax"},
      {"mint 'GOLD' 18446744073709551616", "parsing \"18446744073709551616\": value out of range"},
      {"mint 'GOLD", "Fate: Illegal Literal Constant Format"},
      {"mint 'GO\nLD' 5", "Fate: Illegal Literal Constant Format"},
      {"mint 'G`D' 5", "Fate: Illegal Literal Constant Format: invalid syntax"},
      {"'GOLD", "Fate: Illegal Literal Constant Format"},
      // Text the grammar took as the end of the call.
      {"mint 'GOLD' 500 (", "unexpected text after the call"},
      {"mint 'GOLD' 500 ( 7", "unexpected text after the call"},
      {"mint 'GOLD' 500;", "unexpected text after the call"},
      // Operation words are exact.
      {"Mint 'GOLD' 500", "unknown operation: Mint"},
      {"burn 'GOLD' 500", "unknown operation: burn"},
      {"MINT 'GOLD' 500", "unknown operation: MINT"},
      // Too few arguments, or of the wrong kinds.
      {"mint", "arguments do not fit operation: mint"},
      {"mint 'GOLD'", "arguments do not fit operation: mint"},
      {"mint 500 'GOLD'", "arguments do not fit operation: mint"},
      {"mint 'GOLD' '500'", "arguments do not fit operation: mint"},
      {"new 'GOLD' 1000", "arguments do not fit operation: new"},
      {"new 'GOLD' 1000 '8'", "arguments do not fit operation: new"},
      {"transfer 'GOLD' 'ADDR' 250", "arguments do not fit operation: transfer"},
      {"transfer 'GOLD' 250 7", "arguments do not fit operation: transfer"},
      {"freeze 'GOLD' 5 'A'", "arguments do not fit operation: freeze"},
      {"unfreeze 'GOLD' 'A'", "arguments do not fit operation: unfreeze"},
      {"unfreeze 1 'A' 2", "arguments do not fit operation: unfreeze"},
  };
  for (const Case& c : cases) {
    auto got = parseScript(c.text);
    // error() is read only after this check has shown that there is one.
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().text(), c.error) << c.text;
  }
}

// A null node stands for a call without arguments. Each builder has to answer it with an empty
// optional, not follow the pointer.
TEST(ScriptOperations, RegistryAndAbsentArguments) {
  const auto& registry = operateRegistry();
  EXPECT_EQ(registry.size(), 5u);
  for (const char* word : {"new", "mint", "transfer", "freeze", "unfreeze"}) {
    auto it = registry.find(word);
    // Checked before the iterator is used, because a missing word would leave it at end().
    ASSERT_NE(it, registry.end()) << word;
    EXPECT_FALSE(it->second(nullptr).has_value()) << word;
  }
  EXPECT_EQ(registry.find("Mint"), registry.end());
}

// With one argument the tree is the constant node itself, so a builder cannot assume that there
// are further nodes to follow. op combines the node kind with the constant's type shifted up by
// SUB_OFF, and value has to hold the matching type, here a string.
TEST(ScriptOperations, SingleConstantList) {
  scriptNode one;
  one.op = O_CONST | (O_STRING << SUB_OFF);
  one.value = std::string("GOLD");
  EXPECT_FALSE(operate1(&one).has_value());  // mint needs a second argument
}

}  // namespace
}  // namespace qel::script
