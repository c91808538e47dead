#pragma once
// Texts of native unit counts (1 Qel = 10^11 units).
//
// The coin text of u: u / 10^11 rounded to a binary number with a 64-bit
// significand (to nearest, ties to even), whose exact decimal value is then
// rounded to 10 significant digits (to nearest, ties to even), written as a
// decimal text: 99999999999999 units give "1000", 12345678905 give
// "0.1234567891". The balance text is the coin text cut to six digits after
// the point, without trailing zeros: 1234567 units give "0.000012".

#include <cstdint>
#include <string>
#include <string_view>

#include "api/amount/decimal.hpp"

namespace qel::api {

inline constexpr std::uint64_t kUnitsPerQel = 100000000000;

// The coin text of a unit count.
std::string bigIntToString(std::uint64_t units);

// Cuts a number text to at most six characters after its first point and
// drops everything after a second point; a text without a point stays.
std::string StringEndLen(std::string_view text);

// The balance of a unit count as the balance query answers it.
Decimal balanceValue(std::uint64_t units);
std::string balanceText(std::uint64_t units);

}  // namespace qel::api
