#pragma once
// Small helpers shared by the chain library's tests.

#include <string>
#include <string_view>

#include "chain/network.hpp"
#include "crypto/bytes.hpp"
#include "crypto/hex.hpp"

namespace qel::chain::testing {

inline Bytes hex(std::string_view text) {
  return crypto::fromHex(text).value();
}

inline Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The bytes with [at, at + length) replaced by the hex text.
inline Bytes patched(ByteView bytes, std::size_t at, std::size_t length,
                     std::string_view replacement) {
  Bytes out(bytes.begin(), bytes.end());
  Bytes with = hex(replacement);
  out.erase(out.begin() + at, out.begin() + at + length);
  out.insert(out.begin() + at, with.begin(), with.end());
  return out;
}

// Selects a network for one test and restores the previous one afterwards.
class NetworkScope {
 public:
  explicit NetworkScope(std::string_view name) : previous_(CurrentNetWork) { SetNetWork(name); }
  ~NetworkScope() { SetNetWork(previous_ == kMainNet ? "mainnet" : "testnet"); }
  NetworkScope(const NetworkScope&) = delete;
  NetworkScope& operator=(const NetworkScope&) = delete;

 private:
  std::uint8_t previous_;
};

}  // namespace qel::chain::testing
