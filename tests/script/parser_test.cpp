/*
 * Checks how script text becomes a tree. Text goes through a TextSource into a scriptLex and then
 * a scriptParser, whose rules are picked by number, and the resulting tree is flattened by
 * describe so that a case can compare it as one string. Most cases use runRule, which builds a
 * fresh chain per text; the later tests drive a parser directly to look at node codes, token
 * lookahead and the stored tree. Since lexer and parser consume their input, the order of calls on
 * one parser matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/byte_source.hpp"
#include "script/lexer.hpp"
#include "script/parser.hpp"
#include "script/parser_rules.hpp"

namespace qel::script {
namespace {

// A tree as a short text: CALL(NAME:mint,ELIST(STR:GOLD,INT:500)).
std::string describe(const scriptNode* n) {
  // A null child prints as "-", so a list that lacks a side shows up in the text. A call is
  // different: a null right side prints nothing, which gives "CALL(NAME:mint)".
  if (n == nullptr) return "-";
  switch (n->op) {
    case O_CALL:
      return "CALL(" + describe(n->left.get()) +
             (n->right ? "," + describe(n->right.get()) : std::string()) + ")";
    case O_NAME:
      return "NAME:" + std::get<std::string>(n->value);
    // A constant's op carries the kind of its value above SUB_OFF, so integers and strings need
    // separate labels, and each branch may read its own alternative from the variant.
    case O_CONST | (O_INT << SUB_OFF):
      return "INT:" + std::to_string(std::get<std::uint64_t>(n->value));
    case O_CONST | (O_STRING << SUB_OFF):
      return "STR:" + std::get<std::string>(n->value);
    case O_ELIST:
      return "ELIST(" + describe(n->left.get()) + "," + describe(n->right.get()) + ")";
    default:
      return "op" + std::to_string(n->op);
  }
}

// Runs one rule over a text; gives the tree text or "error: <text>".
std::string runRule(const std::string& text, int rule) {
  TextSource source(text);
  scriptLex lex(source);
  scriptParser parser(lex);
  // The tree is described here while the parser chain is still alive; a failed run gives the error
  // text instead, so success and failure compare as plain strings.
  auto node = parser.run(rule);
  return node ? describe(node->get()) : "error: " + node.error().text();
}

TEST(ScriptParser, FunctionCall) {
  struct Case {
    std::string text;
    std::string tree;
  };
  // Lists nest to the right: each ELIST holds one argument on the left and the rest on the right,
  // and the last argument stands without a list of its own. Hence three arguments give two ELIST
  // nodes, and "mint 7" gives a bare INT. A name among the arguments is an error, not an end.
  const Case cases[] = {
      {"transfer 'GOLD' 250 'ADDR'", "CALL(NAME:transfer,ELIST(STR:GOLD,ELIST(INT:250,STR:ADDR)))"},
      {"mint 'GOLD' 500", "CALL(NAME:mint,ELIST(STR:GOLD,INT:500))"},
      {"mint\n'GOLD'\r\n\t500\n", "CALL(NAME:mint,ELIST(STR:GOLD,INT:500))"},
      {"mint 7", "CALL(NAME:mint,INT:7)"},
      {"mint", "CALL(NAME:mint)"},
      {"Mint 'GOLD' 500", "CALL(NAME:Mint,ELIST(STR:GOLD,INT:500))"},
      // A character of no class, a failed number or literal end the arguments.
      {"mint 'GOLD' 500 (", "CALL(NAME:mint,ELIST(STR:GOLD,INT:500))"},
      {"mint 'GOLD' 09", "CALL(NAME:mint,STR:GOLD)"},
      {"mint 'GOLD", "CALL(NAME:mint)"},
      {"", "error: Expect Function Name"},
      {"  \n", "error: Expect Function Name"},
      {"'GOLD' mint", "error: Expect Function Name"},
      {"500 mint", "error: Expect Function Name"},
      {"(mint", "error: Expect Function Name"},
      {"mint GOLD 500", "error: Expect PrimaryExpression"},
      {"mint 'GOLD' 500 more", "error: Expect PrimaryExpression"},
  };
  for (const Case& c : cases) EXPECT_EQ(runRule(c.text, FunctionCALL), c.tree) << c.text;
}

TEST(ScriptParser, OtherRules) {
  EXPECT_EQ(runRule("'a' 1", ArgumentExpressionList), "ELIST(STR:a,INT:1)");
  EXPECT_EQ(runRule("mint", ArgumentExpressionList), "error: Expect PrimaryExpression");
  // The list rule needs at least one argument, although the call "mint" without arguments parses.
  EXPECT_EQ(runRule("", ArgumentExpressionList), "error: Expect PrimaryExpression");
  // The rule takes one constant, 0x10 = 16, and leaves 'a' unread without failing.
  EXPECT_EQ(runRule("0x10 'a'", PrimaryExpression), "INT:16");
  EXPECT_EQ(runRule("mint", PrimaryExpression), "error: Expect PrimaryExpression");
  EXPECT_EQ(runRule("mint", UnDefined), "error: Abort");
  EXPECT_EQ(runRule("mint", 8), "error: Abort");  // a rule number the registry lacks
}

TEST(ScriptParser, ConstantNodeOps) {
  TextSource source("x 1 'a'");
  scriptLex lex(source);
  scriptParser parser(lex);
  auto call = parser.run(FunctionCALL);
  ASSERT_TRUE(call.ok());
  // The reference points into the tree that call owns, so call must outlive it.
  const scriptNode& list = *call.value()->right;
  EXPECT_EQ(list.op, O_ELIST);
  // 259 is 256 + 3 and 515 is 512 + 3: the low part is the same for both constants and the value
  // kind makes the difference.
  EXPECT_EQ(list.left->op, 259);
  EXPECT_EQ(list.right->op, 515);
  EXPECT_EQ(list.left->valueKind(), O_INT);
  EXPECT_EQ(list.right->kind(), O_CONST);
}

TEST(ScriptParser, ArgumentCountIsBounded) {
  auto withArguments = [](int n) {
    std::string text = "mint";
    for (int i = 0; i < n; ++i) text += " 1";
    return runRule(text, FunctionCALL);
  };
  // With start position 0, rfind can match at the very beginning or not at all, so this is a
  // prefix test.
  EXPECT_NE(withArguments(kMaxScriptArguments).rfind("CALL(", 0), std::string::npos);
  EXPECT_EQ(withArguments(kMaxScriptArguments + 1), "error: too many script arguments");
  // Tree depth grows with the argument count, and so does recursion in describe; the bound must
  // stop such a text with an ordinary error.
  EXPECT_EQ(withArguments(100000), "error: too many script arguments");
}

TEST(ScriptParser, PeekAndDetect) {
  EXPECT_EQ(firstList[IDENTIFIER], FunctionCALL);
  EXPECT_EQ(firstList[INT_CONSTANT], 6);
  EXPECT_EQ(firstList[STRING_CONSTANT], 6);

  TextSource source("w 5 $");
  scriptLex lex(source);
  scriptParser parser(lex);
  EXPECT_EQ(parser.peek(), IDENTIFIER);
  EXPECT_EQ(parser.peek(), IDENTIFIER);  // peeking takes nothing
  // The detect calls look at the token that peek showed and leave it in place; getw is what moves
  // on, from "w" to 5 and then to the end.
  EXPECT_TRUE(parser.detect1(FunctionCALL));
  EXPECT_FALSE(parser.detect1(PrimaryExpression));
  EXPECT_EQ(parser.getw()->name, "w");
  EXPECT_TRUE(parser.detect1(PrimaryExpression));
  EXPECT_TRUE(parser.detect0(INT_CONSTANT));
  EXPECT_EQ(std::get<std::uint64_t>(parser.getw()->value), 5u);
  EXPECT_TRUE(parser.detect0(TOKEN_EOF));  // "$" looks like the end
  EXPECT_FALSE(parser.detect1(PrimaryExpression));
  EXPECT_FALSE(parser.getw().has_value());
}

TEST(ScriptParser, ParserKeepsTheTree) {
  TextSource source("mint 'G' 1");
  scriptLex lex(source);
  scriptParser parser(lex);
  ASSERT_TRUE(parser.Parser().ok());
  // Parser() keeps its tree in ns(), whereas run() hands the tree to its caller.
  ASSERT_EQ(parser.ns().size(), 1u);
  EXPECT_EQ(describe(parser.ns()[0].get()), "CALL(NAME:mint,ELIST(STR:G,INT:1))");
}

}  // namespace
}  // namespace qel::script
