/*
 * Runs lexer and parser over the text, then uses the call's first word to find the builder that
 * turns its argument tree into a Script.
 */
#include "script/parse_script.hpp"

#include <string>

#include "script/byte_source.hpp"
#include "script/lexer.hpp"
#include "script/operate.hpp"
#include "script/parser.hpp"

namespace qel::script {

Result<Script> parseScript(std::string_view text) {
  TextSource source(text);
  scriptLex lex(source);
  scriptParser parser(lex);
  const Status parsed = parser.Parser();
  // The parser takes a refused token for the end of the text, so a lexer failure can lie behind a
  // grammar error or even a finished call and has to be asked for first.
  if (lex.err()) return *lex.err();
  if (!parsed) return parsed.error();
  if (lex.sawErr()) return Error(kTextAfterCall);

  const scriptNode& call = *parser.ns().front();
  const auto& word = std::get<std::string>(call.left->value);
  const auto& registry = operateRegistry();
  auto it = registry.find(word);
  if (it == registry.end()) return Error(kUnknownOperation + word);
  auto sc = it->second(call.right.get());
  if (!sc) return Error(kArgumentsDoNotFit + word);
  return std::move(*sc);
}

}  // namespace qel::script
