#pragma once
// Character classes of the token-script lexer: one set of class bits per byte
// value (charList) and the token kind of a lone character (charTypeList).

#include <array>
#include <cstdint>

namespace qel::script {

// Class bits.
inline constexpr std::uint16_t DDG = 1;    // 0-9
inline constexpr std::uint16_t ODG = 2;    // 0-7
inline constexpr std::uint16_t XDG = 4;    // 0-9 a-f A-F
inline constexpr std::uint16_t PHA = 8;    // A-Z a-z _
inline constexpr std::uint16_t SPC = 16;   // HT VT FF space
inline constexpr std::uint16_t AMP = 32;   // ! % & * + - / < = > ^ |
inline constexpr std::uint16_t NLN = 64;   // LF CR
inline constexpr std::uint16_t CMT = 128;  // #
inline constexpr std::uint16_t SQU = 256;  // '
inline constexpr std::uint16_t DQU = 512;  // "

inline constexpr std::uint16_t HT = SPC;
inline constexpr std::uint16_t VT = SPC;
inline constexpr std::uint16_t FF = SPC;
inline constexpr std::uint16_t LF = NLN;
inline constexpr std::uint16_t CR = NLN;

// The highest byte value.
inline constexpr int LIM = 255;

// The class bits of every byte value 0 to LIM.
extern const std::array<std::uint16_t, LIM + 1> charList;

// The token kind of a character that starts no word, number or literal:
// ERR for every byte.
extern const std::array<int, LIM + 1> charTypeList;

inline bool hasClass(int c, std::uint16_t bits) {
  return c >= 0 && c <= LIM && (charList[static_cast<unsigned>(c)] & bits) != 0;
}

}  // namespace qel::script
