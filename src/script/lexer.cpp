/*
 * Cuts a byte source into tokens, one per symbol call, choosing the reader by the class of the
 * first character. Readers find the end of a word or number by taking one character too many and
 * pushing it back through rollBuffer_. A finished token is left in curr_; a failure sets sawErr_
 * and changes only curr_.typ, so name and value then still belong to an earlier token.
 */
#include "script/lexer.hpp"

#include "script/char_class.hpp"
#include "script/number_text.hpp"

namespace qel::script {

int scriptLex::getc() {
  if (int c = rollBuffer_.getc(); c != RET) return c;
  if (buffer_.pos == buffer_.lim) {
    const std::size_t count = fd_->read(buffer_.buffer);
    // The end of input is recorded like a character, so that ungetc can give it back to the next
    // reader.
    if (count == 0) return rollBuffer_.putc(TOKEN_EOF);
    buffer_.pos = 0;
    buffer_.lim = count;
  }
  return rollBuffer_.putc(buffer_.buffer[buffer_.pos++]);
}

void scriptLex::skipNewline() {
  while (hasClass(getc(), NLN)) {
  }
  ungetc();
}

int scriptLex::symbol() {
  for (;;) {
    const int c = getc();
    if (c == TOKEN_EOF) return curr_.typ = TOKEN_EOF;
    if (hasClass(c, SPC)) continue;
    if (hasClass(c, NLN)) {
      skipNewline();
      continue;
    }
    if (hasClass(c, PHA)) return getWord(c);
    if (hasClass(c, DDG)) return getDigit(c);
    if (hasClass(c, SQU | DQU)) return getLiteral(c);
    curr_.typ = charTypeList[static_cast<unsigned>(c)];
    if (curr_.typ == ERR) sawErr_ = true;
    return curr_.typ;
  }
}

int scriptLex::getWord(int first) {
  std::string word(1, static_cast<char>(first));
  for (int c = getc(); hasClass(c, DDG | PHA); c = getc()) word.push_back(static_cast<char>(c));
  ungetc();
  curr_.typ = IDENTIFIER;
  curr_.name = std::move(word);
  curr_.value = ScriptValue{};
  return IDENTIFIER;
}

int scriptLex::getDigit(int first) {
  std::string text(1, static_cast<char>(first));
  bool collect = true;
  // A 0 followed by anything but x, X or a digit is a number by itself: "0b" gives 0 and then the
  // word b.
  if (first == '0') {
    const int c = getc();
    if (c == TOKEN_EOF) {
      collect = false;
    } else if (c == 'x' || c == 'X') {
      text.push_back(static_cast<char>(c));
    } else {
      ungetc();
      collect = hasClass(c, DDG);
    }
  }
  if (collect) {
    // Hex digits are taken whatever the base, so "12ab" is one token that parseUint64 refuses, not
    // 12 and a word.
    for (int c = getc(); hasClass(c, XDG); c = getc()) text.push_back(static_cast<char>(c));
    ungetc();
  }
  auto value = parseUint64(text);
  if (!value) {
    err_ = value.error();
    sawErr_ = true;
    return curr_.typ = ERR;
  }
  curr_.typ = INT_CONSTANT;
  curr_.name.clear();
  curr_.value = *value;
  return INT_CONSTANT;
}

int scriptLex::getLiteral(int quote) {
  std::string content;
  // Only the opening quote character ends the literal, so the other kind may stand inside it; a
  // backslash has no special meaning.
  for (int c = getc(); c != quote; c = getc()) {
    if (c == TOKEN_EOF || hasClass(c, NLN)) {
      err_ = Error(kIllegalLiteral);
      sawErr_ = true;
      return curr_.typ = ERR;
    }
    content.push_back(static_cast<char>(c));
  }
  if (content.find('`') != std::string::npos) {
    err_ = Error(std::string(kIllegalLiteral) + ": invalid syntax");
    sawErr_ = true;
    return curr_.typ = ERR;
  }
  curr_.typ = STRING_CONSTANT;
  curr_.name.clear();
  curr_.value = std::move(content);
  return STRING_CONSTANT;
}

}  // namespace qel::script
