// The built-in ERC-20 contract, from its ABI call data.
#include "devnode/token_contract.hpp"

#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "eth/erc20.hpp"

namespace qel::devnode {
namespace {

// The fixed first byte keeps each result different from the zero address, which transfers refuse,
// even for a last byte of 0.
EvmAddress address(std::uint8_t last) {
  EvmAddress out{};
  out[0] = 0xee;
  out[19] = last;
  return out;
}

Bytes hex(std::string_view text) {
  return crypto::fromHex(text).value();
}

class Token : public ::testing::Test {
 protected:
  // address(1) starts with the whole supply of 1000. Amounts are in the smallest unit: the 18
  // decimals are reported but do not scale them. GoogleTest builds a new fixture for each test, so
  // balances do not carry over.
  TokenContract token{address(0xcc), "QDT", 18, 1000, address(1)};
};

TEST_F(Token, TransferMovesTheAmountAndGivesTheTransferLog) {
  auto log = token.transact(address(1), eth::transferCallData(address(2), 300));
  ASSERT_TRUE(log.ok()) << log.error().text();
  EXPECT_EQ(token.balanceOf(address(1)), 700);
  EXPECT_EQ(token.balanceOf(address(2)), 300);
  EXPECT_EQ(token.totalSupply(), 1000);
  EXPECT_EQ(log->Address, address(0xcc));
  ASSERT_EQ(log->Topics.size(), 3u);
  EXPECT_EQ("0x" + crypto::toHex(log->Topics[0]), eth::kTransferEventSignature);
  // An indexed address fills a 32-byte topic: 12 zero bytes (24 hex digits) and then its 20 bytes.
  EXPECT_EQ(crypto::toHex(log->Topics[1]), std::string(24, '0') + crypto::toHex(address(1)));
  EXPECT_EQ(crypto::toHex(log->Topics[2]), std::string(24, '0') + crypto::toHex(address(2)));
  EXPECT_EQ(log->Data, eth::bigToPaddedBytes(300, 32));

  // To oneself, and all of a balance: the balances stay whole.
  ASSERT_TRUE(token.transact(address(2), eth::transferCallData(address(2), 300)).ok());
  // Sender and receiver are one entry here; writing back two balances computed beforehand would
  // leave 0 or 600 in place of 300.
  EXPECT_EQ(token.balanceOf(address(2)), 300);
  ASSERT_TRUE(token.transact(address(2), eth::transferCallData(address(1), 300)).ok());
  EXPECT_EQ(token.balanceOf(address(2)), 0);
  EXPECT_EQ(token.balanceOf(address(1)), 1000);
}

TEST_F(Token, RefusedCallsChangeNothing) {
  // The call data is 4 selector bytes, a 32-byte address word and a 32-byte amount, 68 in all.
  // Byte 4 is thus the first of the 12 padding bytes, which must be zero.
  Bytes dirty = eth::transferCallData(address(2), 1);
  dirty[4] = 1;  // a bit above the 20 address bytes
  Bytes longer = eth::transferCallData(address(2), 1);
  longer.push_back(0);
  const std::pair<Bytes, std::string> cases[] = {
      {eth::transferCallData(address(2), 1001), "insufficient token balance: need 1001, have 1000"},
      {eth::transferCallData(EvmAddress{}, 1), "transfer to the zero address"},
      {dirty, "invalid address argument"},
      {longer, "invalid call data for transfer(address,uint256): want 68 bytes, got 69"},
      {hex("a9059c"), "invalid call data: want a 4-byte function selector"},
      {hex("313ce567"), "function 0x313ce567 is read-only: use a call"},
      {hex("deadbeef"), "unknown function selector 0xdeadbeef"},
  };
  // The copy is compared once after the loop, so a change made by any of the refused calls shows
  // up.
  const TokenContract before = token;
  for (const auto& [input, text] : cases) {
    auto log = token.transact(address(1), input);
    ASSERT_FALSE(log.ok()) << text;
    EXPECT_EQ(log.error().text(), text);
  }
  EXPECT_EQ(token, before);
}

TEST_F(Token, ReadOnlyCallsAnswerWords) {
  const auto word = [](const eth::BigInt& value) { return eth::bigToPaddedBytes(value, 32); };
  // Built by hand: the selector, 12 zero bytes of padding and the 20 address bytes, 36 bytes in
  // total.
  Bytes balanceOf = hex("70a08231");
  balanceOf.insert(balanceOf.end(), 12, 0);
  const EvmAddress holder = address(1);
  balanceOf.insert(balanceOf.end(), holder.begin(), holder.end());
  EXPECT_EQ(*token.call(balanceOf), word(1000));
  EXPECT_EQ(*token.call(hex("313ce567")), word(18));
  EXPECT_EQ(*token.call(hex("18160ddd")), word(1000));
  // symbol() and name(): offset 32, length 3, "QDT" padded to a word.
  const Bytes qdt =
      hex("0000000000000000000000000000000000000000000000000000000000000020"
          "0000000000000000000000000000000000000000000000000000000000000003"
          "5144540000000000000000000000000000000000000000000000000000000000");
  // name() and symbol() give the same bytes, as the contract is constructed with a single text for
  // both.
  EXPECT_EQ(*token.call(hex("95d89b41")), qdt);
  EXPECT_EQ(*token.call(hex("06fdde03")), qdt);
  EXPECT_EQ(token.call(hex("06fdde0300")).error().text(),
            "invalid call data for name(): want 4 bytes, got 5");
  // The mirror of the read-only refusal in transact(): call() recognizes the transfer selector but
  // does not run it.
  EXPECT_EQ(token.call(eth::transferCallData(address(2), 1)).error().text(),
            "transfer(address,uint256) changes state: send a transaction");
}

}  // namespace
}  // namespace qel::devnode
