#pragma once
// Small helpers shared by the chain library's tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "chain/network.hpp"
#include "chain/sig_shim.hpp"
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

// A signature, an address and a message that a signer's Verify refuses.
struct VerifyCase {
  Bytes signature;
  Bytes address;
  Bytes message;
};

// Each case refused, with this error text.
inline void expectVerifyRefuses(const SigShim& signer, const std::vector<VerifyCase>& cases,
                                std::string_view text) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const auto status = signer.Verify(cases[i].signature, cases[i].address, cases[i].message);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), text);
  }
}

}  // namespace qel::chain::testing
