#pragma once
// Token kinds of the token-script language and one token as the parser sees it.

#include <cstdint>
#include <string>
#include <variant>

namespace qel::script {

// Token kinds: the kind of a scriptWord and the result of scriptLex::symbol().
// End of text is TOKEN_EOF here because EOF is a macro of the C library.
inline constexpr int IDENTIFIER = 0;
inline constexpr int INT_CONSTANT = 1;
inline constexpr int STRING_CONSTANT = 2;
inline constexpr int TOKEN_EOF = -1;
inline constexpr int RET = -2;  // an empty slot of a roll-back buffer
inline constexpr int ERR = -3;  // no token

// The value of a constant: a number or a text.
using ScriptValue = std::variant<std::uint64_t, std::string>;

struct scriptWord {
  int typ = ERR;
  std::string name;   // the word of an IDENTIFIER
  ScriptValue value;  // the constant of an INT_CONSTANT or STRING_CONSTANT
};

}  // namespace qel::script
