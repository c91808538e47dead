/*
 * Prepares key and address texts for the two transfers: key prefixes are removed within the
 * buffer, addresses are parsed strictly or have their prefixes rewritten.
 */
#include "api/wallet/transfer_input.hpp"

#include <algorithm>
#include <string>

#include "crypto/hex.hpp"

namespace qel::api::wallet {

void dropKeyPrefixes(crypto::SecretText& key) {
  std::string& text = key.mutableStr();
  // The length counts the prefix: "0x" and 64 digits make 66 characters, so that prefix goes.
  if (text.size() >= kKeyPrefixKeptFrom) return;
  std::size_t kept = 0;
  // One pass over the text, where kept never overtakes i. Pairs that form by removal stay: "00xx"
  // becomes "0x".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
      ++i;
      continue;
    }
    text[kept++] = text[i];
  }
  // Must precede the resize, after which the tail lies outside the string.
  crypto::secureWipe(text.data() + kept, text.size() - kept);
  text.resize(kept);  // shrinking keeps the buffer: nothing is left behind elsewhere
}

std::optional<eth::EvmAddress> strictEvmAddress(std::string_view text) {
  for (std::string_view prefix : {"0x", "0X", "Qel0"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  eth::EvmAddress address{};
  // Measured after at most one prefix is removed; 40 digits decode to 20 bytes, so the copy below
  // fits exactly.
  if (text.size() != 2 * address.size()) return std::nullopt;
  const auto bytes = crypto::fromHex(text);
  if (!bytes) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), address.begin());
  return address;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    // The search goes on behind the match in the source text, so inserted text is not searched
    // again; an empty `from` would never advance.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string rewriteIfPrefixed(std::string_view text, std::string_view from, std::string_view to) {
  if (!text.starts_with(from)) return std::string(text);
  return replaceAll(text, from, to);
}

}  // namespace qel::api::wallet
