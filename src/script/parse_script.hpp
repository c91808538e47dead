#pragma once
// The entry of the token-script parser: one script text to one Script.

#include <string_view>

#include "common/result.hpp"
#include "script/script.hpp"

namespace qel::script {

inline constexpr const char* kUnknownOperation = "unknown operation: ";
inline constexpr const char* kArgumentsDoNotFit = "arguments do not fit operation: ";
inline constexpr const char* kTextAfterCall = "unexpected text after the call";

// Parses a text that holds exactly one call. Errors, first match wins:
//   the lexer's failure: "Fate: Illegal Literal Constant Format", the number
//     conversion's error, ...
//   the grammar's: "Expect Function Name", "Expect PrimaryExpression", ...
//   a character that starts no token (the grammar takes it, and everything
//     after it, as the end of the call): "unexpected text after the call"
//   a word not in operateRegistry: "unknown operation: <word>"
//   arguments that do not fit: "arguments do not fit operation: <word>"
// Needs setUpScriptEngine() to have run.
Result<Script> parseScript(std::string_view text);

}  // namespace qel::script
