#pragma once
// EVM addresses and their text forms: EIP-55 checksummed text, the strict
// "0x" and 40 hex digits form, and the lenient conversion of the wallet's
// request parameters.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secp256k1.hpp"

namespace qel::eth {

using EvmAddress = crypto::secp256k1::EvmAddress;

// "0x" and 40 hex digits in EIP-55 mixed case: a letter digit is upper case
// when the matching nibble of the Keccak-256 hash of the lower-case digits
// is 8 or more.
std::string checksumAddress(const EvmAddress& address);

// "0x" or "0X" and exactly 40 hex digits of any letter case (the checksum
// is not checked).
Result<EvmAddress> parseAddress(std::string_view text);

// Never fails: drops a leading "0x"/"0X", puts a "0" in front of an odd
// number of digits, decodes digit pairs from the left up to the first pair
// that is not hex, keeps the last 20 bytes or left-pads to 20 with zeros.
EvmAddress lenientAddress(std::string_view text);

}  // namespace qel::eth
