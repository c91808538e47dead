#pragma once
// The token balance: the count that an ERC-20 balanceOf call answers, as a
// hexadecimal text, shifted `dec` decimal places to the right.
//
// Bounds: a count of more than kMaxTokenHexDigits significant hexadecimal
// digits is not read, and a `dec` outside -255..255 (ERC-20 decimals are 0
// to 255) gives the balance 0, so that the balance text never grows beyond a
// few hundred characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "api/amount/decimal.hpp"

namespace qel::api {

inline constexpr std::size_t kMaxTokenHexDigits = 128;
inline constexpr std::int64_t kMaxTokenDecimals = 255;

// An optional "+" or "-", one or more hexadecimal digits in either letter
// case, and nothing else (no "0x", no blanks).
std::optional<BigInt> parseHexInteger(std::string_view text);

// count x 10^-dec; zero when |dec| > kMaxTokenDecimals.
Decimal tokenBalanceValue(const BigInt& count, std::int64_t dec);

}  // namespace qel::api
