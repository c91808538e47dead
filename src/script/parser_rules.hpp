#pragma once
// The grammar rules of the token-script language and parserRegistry, which
// maps rule numbers to them. Rules call each other only through the registry.
//
//   FunctionCALL           := IDENTIFIER [ArgumentExpressionList] end
//   ArgumentExpressionList := PrimaryExpression (end | ArgumentExpressionList)
//   PrimaryExpression      := INT_CONSTANT | STRING_CONSTANT

#include <map>

#include "common/result.hpp"
#include "script/parser.hpp"

namespace qel::script {

inline constexpr const char* kExpectFunctionName = "Expect Function Name";
inline constexpr const char* kExpectPrimaryExpression = "Expect PrimaryExpression";
inline constexpr const char* kAbort = "Abort";

using scriptParserFunc = Result<NodePtr> (*)(scriptParser&);
using ParserRegistry = std::map<int, scriptParserFunc>;

Result<NodePtr> parser0(scriptParser& p);      // FunctionCALL
Result<NodePtr> parser1(scriptParser& p);      // ArgumentExpressionList
Result<NodePtr> parser2(scriptParser& p);      // PrimaryExpression
Result<NodePtr> parserAbort(scriptParser& p);  // UnDefined: "Abort"

// Filled by setUpScriptEngine(); read-only afterwards.
const ParserRegistry& parserRegistry();
// Fills parserRegistry; called once by setUpScriptEngine().
void installParserRules();

}  // namespace qel::script
