#pragma once
// What the two transfers read from their parameters: the private key texts
// ("pri") and the key bytes read from them, and the rewrites of their
// address texts. Every buffer that holds key material is a SecretText or a
// SecretBytes, wiped when it goes; no error text quotes the key.

#include <cstddef>
#include <string>
#include <string_view>

#include <optional>

#include "common/result.hpp"
#include "crypto/wipe.hpp"
#include "eth/address.hpp"

namespace qel::api::wallet {

// A key text of this length or more keeps its "0x".
inline constexpr std::size_t kKeyPrefixKeptFrom = 70;

// A key text shorter than kKeyPrefixKeptFrom loses every "0x", in place
// (the freed tail of the buffer is wiped); a longer one stays whole.
void dropKeyPrefixes(crypto::SecretText& key);

// Address texts: every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// replaceAll when the text begins with `from`; otherwise the text unchanged.
// The native transfer turns "0x" into "Qel0", the token transfer back.
std::string rewriteIfPrefixed(std::string_view text, std::string_view from, std::string_view to);

// A token recipient or contract: exactly 40 hex digits, either letter case,
// bare or after "0x", "0X" or "Qel0". Anything else, however close (39 or 41
// digits, a letter O for a zero, a protocol-1 text), is no address: read
// leniently it would name an account nobody owns, and the tokens would be lost.
std::optional<eth::EvmAddress> strictEvmAddress(std::string_view text);

}  // namespace qel::api::wallet
