/*
 * Builds two tables at compile time, indexed by character code from 0 to LIM, so they are ready
 * before any code runs.
 */
#include "script/char_class.hpp"

#include "script/token.hpp"

namespace qel::script {
namespace {

constexpr std::array<std::uint16_t, LIM + 1> makeCharList() {
  std::array<std::uint16_t, LIM + 1> list{};
  // Classes are or'ed because they overlap: '7' gets DDG, XDG and ODG, '8' lacks ODG, 'a' has XDG
  // and PHA. A character set nowhere here, such as '(', stays 0.
  for (int c = '0'; c <= '9'; ++c) list[c] |= DDG | XDG;
  for (int c = '0'; c <= '7'; ++c) list[c] |= ODG;
  for (int c = 'a'; c <= 'f'; ++c) list[c] |= XDG;
  for (int c = 'A'; c <= 'F'; ++c) list[c] |= XDG;
  for (int c = 'a'; c <= 'z'; ++c) list[c] |= PHA;
  for (int c = 'A'; c <= 'Z'; ++c) list[c] |= PHA;
  list['_'] |= PHA;
  list['\t'] = HT;
  list['\v'] = VT;
  list['\f'] = FF;
  list[' '] = SPC;
  list['\n'] = LF;
  list['\r'] = CR;
  for (char c : {'!', '%', '&', '*', '+', '-', '/', '<', '=', '>', '^', '|'}) {
    list[static_cast<unsigned char>(c)] = AMP;
  }
  list['#'] = CMT;
  list['\''] = SQU;
  list['"'] = DQU;
  return list;
}

constexpr std::array<int, LIM + 1> makeCharTypeList() {
  std::array<int, LIM + 1> list{};
  // Without the fill the entries would be 0 rather than ERR.
  list.fill(ERR);
  return list;
}

}  // namespace

constinit const std::array<std::uint16_t, LIM + 1> charList = makeCharList();
constinit const std::array<int, LIM + 1> charTypeList = makeCharTypeList();

}  // namespace qel::script
