#pragma once
// What the development node prints at start: its accounts, one line each,
//   <scheme>  <address>  <balance> Qel  <private key as "pri" takes it>
// (secp256k1 lines also give the "0x" form of the address after the key),
// then one line per token contract,
//   token <symbol>  <contract 0x address>  decimals <d>  supply <n>  holder <address>
// Columns are separated by two or more blanks; no field holds a blank.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "devnode/genesis.hpp"

namespace qel::devnode {

// Units as Qel: whole part, and the fraction without trailing zeros.
std::string qelText(std::uint64_t units);

// Writes one line and flushes it, without copying the text (it may hold a
// key).
void printLine(std::FILE* out, std::string_view line);

// Writes the lines, each whole and flushed.
void printAccounts(std::FILE* out, const Genesis& genesis);

}  // namespace qel::devnode
