#pragma once
// Plain hexadecimal text of byte strings (no prefix), and the one reader of
// it, in two forms: for public text, and for key material, where the reading
// takes the same time whatever the digits are (no table lookup or branch on
// a digit) and every buffer that held the key is wiped.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "crypto/wipe.hpp"

namespace qel::crypto {

// Lower-case hex digits, two per byte.
std::string toHex(ByteView bytes);

// Strict reading: an even number of digits of either letter case, nothing
// else (no "0x"). Errors: "odd length hex string", "invalid byte in hex string".
Result<Bytes> fromHex(std::string_view text);

// Lenient reading: two digits per byte, either letter case, up to the first
// pair that holds a character that is no hex digit; a last unpaired digit
// is ignored. Never fails.
Bytes leadingHexBytes(std::string_view text);

// fromHex and leadingHexBytes for key material, with the same results. The
// time taken depends on the text's length only (and, for the lenient form,
// the output's length); a refused key is wiped, and no error quotes it.
Result<SecretBytes> secretFromHex(std::string_view text);
SecretBytes secretLeadingHexBytes(std::string_view text);

}  // namespace qel::crypto
