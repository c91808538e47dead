/*
 * Formats the accounts and tokens of a genesis as padded lines of text. printAccounts builds each
 * line in full before printLine writes it, and clears the lines that carry a private key
 * afterwards.
 */
#include "devnode/banner.hpp"

#include "common/whole_line.hpp"
#include "crypto/wipe.hpp"
#include "eth/address.hpp"

namespace qel::devnode {
namespace {

// A text already as wide as the column is returned whole, never cut.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

void printLine(std::FILE* out, std::string_view line) {
  writeWholeLine(out, line);
}

std::string qelText(std::uint64_t units) {
  std::string text = std::to_string(units / kUnitsPerQel);
  std::string fraction = std::to_string(units % kUnitsPerQel);
  // Without this return the trimming below would find no digit to keep and leave a bare point at
  // the end.
  if (fraction == "0") return text;
  // Puts back the leading zeros the number lost: 5000000 becomes "00005000000", and trimming then
  // leaves "00005".
  fraction.insert(0, 11 - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return text + "." + fraction;
}

void printAccounts(std::FILE* out, const Genesis& genesis) {
  const std::string balance = qelText(genesis.balanceUnits) + " Qel";
  for (const DevKey& key : genesis.keys) {
    // Room for the whole line first: a key must not stay behind in memory
    // that a growing string gives back.
    std::string line;
    line.reserve(320);
    line += "  " + padded(std::string(schemeName(key.scheme)), 11);
    line += padded(key.address.String().value(), 49) + padded(balance, 18);
    const crypto::SecretText pri = privateKeyText(key);
    line += pri.str();
    if (key.scheme == KeyScheme::secp256k1) line += "  " + eth::checksumAddress(key.account);
    printLine(out, line);
    // The line is a plain string and must be cleared by hand, while pri clears itself at the end
    // of the pass.
    crypto::secureWipe(line);
  }
  for (const GenesisToken& token : genesis.tokens) {
    std::string line =
        "  token " + padded(token.settings.symbol, 13) + eth::checksumAddress(token.address) +
        "  decimals " + std::to_string(token.settings.decimals) + "  supply " +
        token.settings.supply.str() + "  holder " + eth::checksumAddress(token.holder);
    printLine(out, line);
  }
}

}  // namespace qel::devnode
