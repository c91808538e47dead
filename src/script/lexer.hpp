#pragma once
// The token-script lexer: reads a byte source through a 1024-byte buffer with
// a one-character push-back and cuts it into words, numbers and literals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "script/byte_source.hpp"
#include "script/token.hpp"

namespace qel::script {

inline constexpr std::size_t BUFFSIZE = 1024;
inline constexpr int ROLLSIZE = 2;

inline constexpr const char* kIllegalLiteral = "Fate: Illegal Literal Constant Format";

struct scriptLexBuffer {
  std::size_t pos = 0;  // next unread byte
  std::size_t lim = 0;  // number of valid bytes
  std::array<std::uint8_t, BUFFSIZE> buffer{};
};

// Character roll-back: putc records the character last taken, ungetc pushes
// it back, getc gives it again (RET when nothing is pushed back).
struct scriptLexRollBuffer {
  int cnt = 0;
  std::array<int, ROLLSIZE> buffer{RET, RET};

  int putc(int c) { return buffer[0] = c; }
  void ungetc() {
    if (cnt < ROLLSIZE) ++cnt;
  }
  int getc() {
    if (cnt == 0) return RET;
    --cnt;
    return buffer[static_cast<std::size_t>(cnt)];
  }
};

class scriptLex {
 public:
  // The source must outlive the lexer.
  explicit scriptLex(ByteSource& fd) : fd_(&fd) {}

  // The kind of the next token; the token itself is left in curr().
  int symbol();

  const scriptWord& curr() const { return curr_; }
  // The last number or literal failure, kept for the caller to look at.
  const std::optional<Error>& err() const { return err_; }
  // True once symbol() has given ERR for any reason (a character of no class
  // included, which records nothing in err()).
  bool sawErr() const { return sawErr_; }

 private:
  int getc();
  void ungetc() { rollBuffer_.ungetc(); }
  void skipNewline();
  int getWord(int first);
  int getDigit(int first);
  int getLiteral(int quote);

  ByteSource* fd_;
  std::optional<Error> err_;
  scriptWord curr_;
  scriptLexBuffer buffer_;
  scriptLexRollBuffer rollBuffer_;
  bool sawErr_ = false;
};

}  // namespace qel::script
