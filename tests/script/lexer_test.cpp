/*
 * Runs script text through the lexer and compares the resulting tokens, written as short strings,
 * with the expected ones. The helpers pull tokens from a byte source until the end marker and then
 * pick up the lexer's stored failure, so a case can check both the token stream and the error
 * text. The same text is also fed in small pieces to show that tokens do not depend on how reads
 * are split. The push-back buffer and the character tables beneath the lexer are tested directly
 * at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/byte_source.hpp"
#include "script/char_class.hpp"
#include "script/lexer.hpp"

namespace qel::script {
namespace {

// One token as a short text: "ID:mint", "INT:500", "STR:GOLD", "ERR".
std::string describe(int kind, const scriptWord& w) {
  // The kind decides which value is read. std::get throws if the lexer stored the other
  // alternative, so a mismatch between kind and value fails the test.
  switch (kind) {
    case IDENTIFIER:
      return "ID:" + w.name;
    case INT_CONSTANT:
      return "INT:" + std::to_string(std::get<std::uint64_t>(w.value));
    case STRING_CONSTANT:
      return "STR:" + std::get<std::string>(w.value);
    case ERR:
      return "ERR";
    default:
      return "?";
  }
}

// An ERR token does not end the list, since lexing goes on after it, and it can appear while err
// stays empty.
struct Lexed {
  std::vector<std::string> tokens;  // up to, not including, the end
  std::string err;                  // the lexer's err, empty when none
};

Lexed lexAll(ByteSource& source) {
  scriptLex lex(source);
  Lexed out;
  // The cap ends the loop even if the lexer never reports the end of the text. curr() is read
  // right after symbol() because it describes the token just returned.
  for (int i = 0; i < 1000; ++i) {
    const int kind = lex.symbol();
    if (kind == TOKEN_EOF) break;
    out.tokens.push_back(describe(kind, lex.curr()));
  }
  if (lex.err()) out.err = lex.err()->text();
  return out;
}

Lexed lexAll(const std::string& text) {
  TextSource source(text);
  return lexAll(source);
}

using Tokens = std::vector<std::string>;

// No case here sets err, not even those with ERR tokens: a character that starts no token yields
// ERR alone, while a malformed number or literal also records a message. For the bases, 017 is 1 *
// 8 + 7 = 15, and the long decimal, hex and octal numbers all spell 2^64 - 1, the largest value
// that fits.
TEST(ScriptLexer, Tokens) {
  struct Case {
    std::string text;
    Tokens tokens;
  };
  const Case cases[] = {
      {"mint 'GOLD' 500", {"ID:mint", "STR:GOLD", "INT:500"}},
      {"mint\n\r\n'GOLD'\t\t500\r", {"ID:mint", "STR:GOLD", "INT:500"}},
      {"\v\fmint\n\n", {"ID:mint"}},
      {"", {}},
      {" \t\r\n ", {}},
      {"_a1 b_2 Z9", {"ID:_a1", "ID:b_2", "ID:Z9"}},
      // Numbers in each base.
      {"0x1F 0X1f", {"INT:31", "INT:31"}},
      {"017 0 00 10", {"INT:15", "INT:0", "INT:0", "INT:10"}},
      {"18446744073709551615", {"INT:18446744073709551615"}},
      {"0xFFFFFFFFFFFFFFFF", {"INT:18446744073709551615"}},
      {"01777777777777777777777", {"INT:18446744073709551615"}},
      // A number ends at the first character that is no hex digit; after a
      // lone 0 it ends at once.
      {"0b101", {"INT:0", "ID:b101"}},
      {"5x", {"INT:5", "ID:x"}},
      {"7'a'", {"INT:7", "STR:a"}},
      // Literals: no escapes, the other quote is content, empty is allowed.
      {"\"it's\"", {"STR:it's"}},
      {"''", {"STR:"}},
      {"'a\"b' \"\"", {"STR:a\"b", "STR:"}},
      {"'a\\b'", {"STR:a\\b"}},
      {"'a b\tc'", {"STR:a b\tc"}},
      {"'\xc3\xa9'", {"STR:\xc3\xa9"}},
      // Characters of no class, or only of classes the lexer does not act on.
      {"(", {"ERR"}},
      {"mint ( 5", {"ID:mint", "ERR", "INT:5"}},
      {"#+-$\x7f\xff", {"ERR", "ERR", "ERR", "ERR", "ERR", "ERR"}},
      {std::string("a\0b", 3), {"ID:a", "ERR", "ID:b"}},
  };
  for (const Case& c : cases) {
    const Lexed got = lexAll(c.text);
    EXPECT_EQ(got.tokens, c.tokens) << c.text;
    EXPECT_EQ(got.err, "") << c.text;
  }
}

TEST(ScriptLexer, FailedNumbersAndLiterals) {
  struct Case {
    std::string text;
    Tokens tokens;
    std::string err;
  };
  // "12ab" is taken whole, since a and b are hex digits, and then refused as a decimal number,
  // whereas "0xg" stops before the g, which becomes an identifier. The out-of-range values are all
  // exactly 2^64. A line break ends an open literal with ERR and lexing resumes after it, so in
  // 'GO\nLD' 5 the second quote opens a new literal that is never closed, giving the second ERR.
  const Case cases[] = {
      {"09", {"ERR"}, "parsing \"09\": invalid syntax"},
      {"12ab", {"ERR"}, "parsing \"12ab\": invalid syntax"},
      {"0x", {"ERR"}, "parsing \"0x\": invalid syntax"},
      {"0xg", {"ERR", "ID:g"}, "parsing \"0x\": invalid syntax"},
      {"18446744073709551616", {"ERR"}, "parsing \"18446744073709551616\": value out of range"},
      {"0x10000000000000000", {"ERR"}, "parsing \"0x10000000000000000\": value out of range"},
      {"02000000000000000000000",
       {"ERR"},
       "parsing \"02000000000000000000000\": value out of range"},
      {"'GOLD", {"ERR"}, "Fate: Illegal Literal Constant Format"},
      {"\"GOLD'", {"ERR"}, "Fate: Illegal Literal Constant Format"},
      {"'GO\nLD' 5", {"ERR", "ID:LD", "ERR"}, "Fate: Illegal Literal Constant Format"},
      {"'GO\rLD'", {"ERR", "ID:LD", "ERR"}, "Fate: Illegal Literal Constant Format"},
      {"'a`b'", {"ERR"}, "Fate: Illegal Literal Constant Format: invalid syntax"},
      // err keeps the last failure.
      {"09 'x", {"ERR", "ERR"}, "Fate: Illegal Literal Constant Format"},
  };
  for (const Case& c : cases) {
    const Lexed got = lexAll(c.text);
    EXPECT_EQ(got.tokens, c.tokens) << c.text;
    EXPECT_EQ(got.err, c.err) << c.text;
  }
}

// Gives its text a few bytes at a time, so that tokens and push-backs cross
// buffer refills.
class TrickleSource final : public ByteSource {
 public:
  // The step must be at least 1: with 0, each read would return no bytes, just as at the end of
  // the text.
  TrickleSource(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
  std::size_t read(std::span<std::uint8_t> into) override {
    // The count is limited by the room in the caller's span, the step and what is left of the
    // text, so the copy stays within both buffers. Once the text is used up it is 0.
    std::size_t n = std::min({into.size(), step_, text_.size() - offset_});
    std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(offset_), n, into.begin());
    offset_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t step_;
  // Bytes already handed out. It never passes text_.size(), so the subtraction in read cannot
  // wrap.
  std::size_t offset_ = 0;
};

// The 3000-letter literal is longer than any step, so it spans several reads each time. Step 1
// puts every character in its own read, including the one that ends 0x1f or 017, and the last
// three steps sit just around 1024 bytes.
TEST(ScriptLexer, ReadsAcrossBufferRefills) {
  const std::string longText(3000, 'q');
  const std::string text = "transfer\n'" + longText + "' 0x1f 017 \"x\"";
  const Tokens want = {"ID:transfer", "STR:" + longText, "INT:31", "INT:15", "STR:x"};
  EXPECT_EQ(lexAll(text).tokens, want);
  for (std::size_t step : {1, 2, 3, 1023, 1024, 1025}) {
    TrickleSource source(text, step);
    EXPECT_EQ(lexAll(source).tokens, want) << step;
  }
}

// Asking again after the end is allowed and gives the end again, and reaching it does not count as
// an error.
TEST(ScriptLexer, EndOfTextRepeats) {
  TextSource source("a");
  scriptLex lex(source);
  EXPECT_EQ(lex.symbol(), IDENTIFIER);
  EXPECT_EQ(lex.symbol(), TOKEN_EOF);
  EXPECT_EQ(lex.symbol(), TOKEN_EOF);
  EXPECT_FALSE(lex.sawErr());
}

// putc only records a character; it becomes readable once ungetc steps back over it. RET from getc
// can mean that nothing was pushed back or that the slot was never written.
TEST(ScriptLexRollBuffer, OneCharacterPushBack) {
  scriptLexRollBuffer roll;
  EXPECT_EQ(roll.getc(), RET);
  EXPECT_EQ(roll.putc('a'), 'a');
  EXPECT_EQ(roll.getc(), RET);  // nothing pushed back yet
  roll.ungetc();
  EXPECT_EQ(roll.getc(), 'a');
  EXPECT_EQ(roll.getc(), RET);
  // Stepping back too often is harmless because cnt is capped. Slots are then read from the
  // highest down, so the unwritten slot 1 comes before the 'a' in slot 0.
  roll.ungetc();
  roll.ungetc();
  roll.ungetc();  // stops at ROLLSIZE
  EXPECT_EQ(roll.cnt, ROLLSIZE);
  EXPECT_EQ(roll.getc(), RET);  // slot 1 was never written
  EXPECT_EQ(roll.getc(), 'a');
}

TEST(CharClasses, Table) {
  struct Case {
    int byte;
    std::uint16_t classes;
  };
  // Classes are bits that add up: 0 to 7 carry 1 + 2 + 4, while 8 and 9 lack the 2 of octal
  // digits. Letters carry 8, and those that are also hex digits add 4, so 'F' is 12 and 'g' is 8.
  const Case cases[] = {
      {'0', 7},   {'7', 7},  {'8', 5},   {'9', 5},   {'a', 12},   {'F', 12},  {'g', 8},
      {'Z', 8},   {'_', 8},  {'\t', 16}, {'\v', 16}, {'\f', 16},  {' ', 16},  {'\n', 64},
      {'\r', 64}, {'!', 32}, {'|', 32},  {'#', 128}, {'\'', 256}, {'"', 512}, {'$', 0},
      {'(', 0},   {'`', 0},  {'\\', 0},  {0, 0},     {127, 0},    {128, 0},   {255, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(charList[c.byte], c.classes) << c.byte;

  // Counting every byte that has a class catches one that gained or lost it without being among
  // the cases above. The loop includes LIM, so both tables need LIM + 1 entries.
  int classed = 0;
  for (int b = 0; b <= LIM; ++b) {
    classed += charList[b] != 0;
    EXPECT_EQ(charTypeList[b], ERR) << b;
  }
  // 10 digits, 52 letters and _, 4 blanks, 12 operators, 2 line breaks, # and 2 quotes.
  EXPECT_EQ(classed, 10 + 53 + 4 + 12 + 2 + 1 + 2);
}

}  // namespace
}  // namespace qel::script
