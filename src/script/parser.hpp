#pragma once
// The token-script parser's state: its lexer, a one-word push-back and the
// trees it has parsed. The grammar rules themselves sit in parser_rules.hpp.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "script/lexer.hpp"
#include "script/parse_tree.hpp"

namespace qel::script {

// Grammar rules, as bit values.
inline constexpr int UnDefined = 0;
inline constexpr int FunctionCALL = 1;
inline constexpr int ArgumentExpressionList = 2;
inline constexpr int PrimaryExpression = 4;

// For each token kind 0 to 2, the set of rules that may begin with it.
inline constexpr std::array<int, 3> firstList{FunctionCALL,
                                              ArgumentExpressionList | PrimaryExpression,
                                              ArgumentExpressionList | PrimaryExpression};

// A text holds at most this many arguments; the argument-list rule nests once
// per argument and refuses to go deeper ("too many script arguments").
inline constexpr int kMaxScriptArguments = 256;
inline constexpr const char* kTooManyArguments = "too many script arguments";

// Word roll-back; an empty slot means that a new word is read.
struct scriptParserRollBuffer {
  int cnt = 0;
  std::array<std::optional<scriptWord>, ROLLSIZE> buffer{};

  void putw(const scriptWord& w) { buffer[0] = w; }
  void ungetw() {
    if (cnt < ROLLSIZE) ++cnt;
  }
  std::optional<scriptWord> getw() {
    if (cnt == 0) return std::nullopt;
    --cnt;
    return buffer[static_cast<std::size_t>(cnt)];
  }
};

class scriptParser {
 public:
  // The lexer must outlive the parser.
  explicit scriptParser(scriptLex& wt) : wt_(&wt) {}

  // The next word, or nothing at the end of the text or at a token the lexer
  // refused.
  std::optional<scriptWord> getw();
  // The kind of the next word without taking it; TOKEN_EOF when there is none.
  int peek();
  bool detect0(int kind) { return peek() == kind; }
  bool detect1(int rule);

  // Runs a rule through parserRegistry (parserAbort for a rule not there).
  Result<NodePtr> run(int rule);

  // Parses one call with the FunctionCALL rule and keeps its tree in ns().
  Status Parser();
  const std::vector<NodePtr>& ns() const { return ns_; }
  std::vector<NodePtr>& ns() { return ns_; }

  const scriptLex& lexer() const { return *wt_; }

  // Nesting depth of the argument-list rule.
  int& listDepth() { return listDepth_; }

 private:
  scriptLex* wt_;
  std::vector<NodePtr> ns_;
  scriptParserRollBuffer rollBuffer_;
  int listDepth_ = 0;
};

}  // namespace qel::script
