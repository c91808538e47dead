/*
 * Pins down two ways of reading an address and the one way of writing it. parseAddress demands the
 * exact form and explains a refusal in its error text, whereas lenientAddress turns whatever it is
 * given here into 20 bytes. The parsed results are compared as lower-case hex through hexOf, and
 * checksumAddress is checked by writing back addresses that were first stripped of their letter
 * case.
 */
#include "eth/address.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "test_bytes.hpp"

namespace qel::eth {
namespace {

using testing::hexOf;

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The examples of EIP-55: mixed case, and all-caps and all-lower addresses
// whose checksum leaves them as they are.
TEST(ChecksumAddress, Eip55Examples) {
  const char* examples[] = {
      "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
      "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
      "0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
      "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26",
  };
  for (const char* example : examples) {
    // Lowering the example first removes its checksum, so the mixed case in the result has to come
    // from the address bytes.
    auto address = parseAddress(lower(example));
    ASSERT_TRUE(address.ok()) << example;
    EXPECT_EQ(checksumAddress(*address), example);
  }
}

TEST(ParseAddress, StrictForm) {
  // Capitals throughout are not the checksum form of this address, yet they are accepted: parsing
  // ignores letter case, in the prefix too.
  EXPECT_EQ(hexOf(parseAddress("0X5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED").value()),
            "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
  struct Case {
    const char* text;
    const char* error;
  };
  // Odd length is reported ahead of the byte count: 39 digits give the odd-length error, 38 digits
  // the count of 19 bytes.
  const Case cases[] = {
      {"", "address must be 0x and 40 hex digits: empty hex string"},
      {"5aaeb6053f3e94c9b9a09f33669435e7ef1beaed",
       "address must be 0x and 40 hex digits: hex string without 0x prefix"},
      {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae",
       "address must be 0x and 40 hex digits: hex string of odd length"},
      {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1bea",
       "address must be 0x and 40 hex digits: hex string of 19 bytes, want 20"},
      {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed00",
       "address must be 0x and 40 hex digits: hex string of 21 bytes, want 20"},
      {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg",
       "address must be 0x and 40 hex digits: invalid hex string"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseAddress(c.text).error().text(), c.error) << c.text;
}

TEST(LenientAddress, NeverFails) {
  const std::string digits = "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
  struct Case {
    std::string text;
    std::string hex;
  };
  // The Qel1 text stops at its first pair, so nothing is decoded and padding alone yields the zero
  // address, just as for empty text.
  const Case cases[] = {
      {"0x" + digits, digits},
      {"0X" + lower(digits), digits},
      {digits, digits},
      {"0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", digits},
      // 39 digits: a "0" goes in front, then the 20 bytes are left-padded.
      {digits.substr(1), "0" + digits.substr(1)},
      {"0x1", std::string(38, '0') + "01"},
      // More than 20 bytes keep the last 20.
      {"0xffff" + digits, digits},
      // Decoding stops at the first pair that is not hex.
      {"0x1234zz5678", std::string(36, '0') + "1234"},
      {"Qel1AbCdEfGhJkLmNpQrStUvWxYz1234567890abcdefghij", std::string(40, '0')},
      {"", std::string(40, '0')},
  };
  for (const Case& c : cases) EXPECT_EQ(hexOf(lenientAddress(c.text)), c.hex) << c.text;
}

}  // namespace
}  // namespace qel::eth
