/*
 * Converts between address texts and 20-byte accounts. The length of a text picks its parser, 40
 * or 42 characters for an EVM address and 44 or more for a native one, so a text is tried in one
 * form only.
 */
#include "devnode/account_text.hpp"

#include "crypto/hex.hpp"
#include "eth/address.hpp"

namespace qel::devnode {

Result<chain::CommonAddress> accountOfText(std::string_view text) {
  if (text.size() == 42 && (text.starts_with("0x") || text.starts_with("0X"))) {
    if (auto evm = eth::parseAddress(text)) return *evm;
  } else if (text.size() == 40) {
    if (auto evm = eth::parseAddress("0x" + std::string(text))) return *evm;
  } else if (text.size() >= 44) {
    // 44 is the shortest native form, "Qel0" and 40 digits; the base58 form has 47 characters.
    auto address = chain::NewAddrFromString(text);
    if (!address) return Error("invalid address: " + address.error().text());
    auto account = address->NewCommonAddr();
    if (!account) return Error("invalid address: " + account.error().text());
    return *account;
  }
  return Error("invalid address: not an address text");
}

chain::Address nativeAddressOf(const chain::CommonAddress& account) {
  // Protocol 0 takes any 20-byte payload.
  return chain::newAddress(chain::kProtocolSecp256k1, account).value();
}

std::string nativeTextOf(const chain::CommonAddress& account) {
  // A protocol 0 address always has a text form.
  return nativeAddressOf(account).String().value();
}

}  // namespace qel::devnode
