/*
 * Cleans and decodes the key and address texts of the transfers. Key texts lose their prefixes in
 * place and become bytes through one decoding loop, which the strict reader guards with its own
 * checks first. Address texts are either decoded to exactly 20 bytes or rewritten from one prefix
 * to another.
 */
#include "api/wallet/transfer_input.hpp"

#include <algorithm>
#include <string>

#include "crypto/hex.hpp"

namespace qel::api::wallet {

void dropKeyPrefixes(crypto::SecretText& key) {
  std::string& text = key.mutableStr();
  // "0x" and 64 digits make 66 characters, so the usual prefixed key is still shortened.
  if (text.size() >= kKeyPrefixKeptFrom) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
      ++i;
      continue;
    }
    // kept never passes i, so no unread character is overwritten: "0x12ab" becomes "12abab" with
    // kept at 4.
    text[kept++] = text[i];
  }
  // Wipe before the resize, while the tail still belongs to the string; in that example it is the
  // last "ab".
  crypto::secureWipe(text.data() + kept, text.size() - kept);
  text.resize(kept);  // shrinking keeps the buffer: nothing is left behind elsewhere
}

crypto::SecretBytes lenientHexKey(std::string_view text) {
  Bytes bytes;
  bytes.reserve(text.size() / 2);  // no reallocation leaves a copy behind
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = crypto::hexDigitValue(text[i]);
    const int low = crypto::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return crypto::SecretBytes(std::move(bytes));
}

Result<crypto::SecretBytes> strictHexKey(std::string_view text) {
  // An empty text passes both checks and gives a key of no bytes.
  if (text.size() % 2 != 0) return Error("odd length hex string");
  if (!std::all_of(text.begin(), text.end(), [](char c) { return crypto::hexDigitValue(c) >= 0; }))
    return Error("invalid byte in hex string");
  return lenientHexKey(text);
}

std::optional<eth::EvmAddress> strictEvmAddress(std::string_view text) {
  // One prefix at most is removed; a second one leaves an "x" that is refused as a digit.
  for (std::string_view prefix : {"0x", "0X", "Qel0"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  eth::EvmAddress address{};
  if (text.size() != 2 * address.size()) return std::nullopt;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const int high = crypto::hexDigitValue(text[2 * i]);
    const int low = crypto::hexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    address[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return address;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    // The search goes on after the match, so an empty `from` would never advance.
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
