/*
 * Gives the grammar rules one word of look-ahead over the lexer, starts them with FunctionCALL and
 * keeps the finished tree in ns_.
 */
#include "script/parser.hpp"

#include "script/parser_rules.hpp"

namespace qel::script {

std::optional<scriptWord> scriptParser::getw() {
  if (auto w = rollBuffer_.getw()) return w;
  const int kind = wt_->symbol();
  // Nothing is stored for the end or a refused token, so the next call asks the lexer again and
  // reads on behind the refused token.
  if (kind == ERR || kind == TOKEN_EOF) return std::nullopt;
  rollBuffer_.putw(wt_->curr());
  return wt_->curr();
}

int scriptParser::peek() {
  auto w = getw();
  if (!w) return TOKEN_EOF;
  rollBuffer_.ungetw();
  return w->typ;
}

bool scriptParser::detect1(int rule) {
  const int kind = peek();
  if (kind < 0 || kind >= static_cast<int>(firstList.size())) return false;
  return (firstList[static_cast<std::size_t>(kind)] & rule) != 0;
}

Result<NodePtr> scriptParser::run(int rule) {
  const auto& registry = parserRegistry();
  auto it = registry.find(rule);
  return it == registry.end() ? parserAbort(*this) : it->second(*this);
}

Status scriptParser::Parser() {
  auto root = run(FunctionCALL);
  if (!root) return root.error();
  ns_.push_back(std::move(*root));
  return okStatus();
}

}  // namespace qel::script
