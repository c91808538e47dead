#pragma once
// The account an address text names, in the forms the wallet API passes:
//   "0x" (or "0X") and 40 hex digits, or the 40 digits alone: an EVM address;
//   a native text, "Qel0" and 40 hex digits or "Qel" and 44 base58
//   characters: its NewCommonAddr (network prefix of CurrentNetWork).

#include <string>
#include <string_view>

#include "chain/address.hpp"
#include "common/result.hpp"

namespace qel::devnode {

// Error "invalid address: <reason>", the reason being the native parser's
// text for a text of 44 characters or more, else "not an address text".
Result<chain::CommonAddress> accountOfText(std::string_view text);

// The protocol 0 native address of an EVM account.
chain::Address nativeAddressOf(const chain::CommonAddress& account);

// "Qel0" (the current prefix) and 40 lower-case hex digits.
std::string nativeTextOf(const chain::CommonAddress& account);

}  // namespace qel::devnode
