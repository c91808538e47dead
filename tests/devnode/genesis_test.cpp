// The genesis of the development chain and its settings.
#include "devnode/genesis.hpp"

#include <gtest/gtest.h>

#include "chain/network.hpp"
#include "devnode/banner.hpp"
#include "devnode_fixture.hpp"

namespace qel::devnode {
namespace {

// Decimals and supply are kept apart as written; the supply is in whole tokens. Zero is allowed,
// as for USD6.
TEST(TokenSettings, ReadsSymbolDecimalsAndSupply) {
  auto settings = parseTokenSettings("QDT:18:1000000");
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->symbol, "QDT");
  EXPECT_EQ(settings->decimals, 18u);
  EXPECT_EQ(settings->supply, 1000000);
  EXPECT_TRUE(parseTokenSettings("USD6:6:0").ok());
  // 2^256 - 1 base units is the most a token can have.
  EXPECT_TRUE(
      parseTokenSettings(
          "MAX:0:115792089237316195423570985008687907853269984665640564039457584007913129639935")
          .ok());
}

TEST(TokenSettings, RefusesWhatCannotBeAToken) {
  // The limit applies to base units, that is supply times 10^decimals. The MAX case is exactly
  // 2^256, one more than the largest accepted supply. The case with 36 decimals has a supply that
  // fits by itself but passes the limit once it is scaled. The twelve-letter symbol is one letter
  // too long.
  const std::pair<const char*, const char*> cases[] = {
      {"QDT", "want SYMBOL:DECIMALS:SUPPLY"},
      {"QDT:18", "want SYMBOL:DECIMALS:SUPPLY"},
      {"QDT:18:1:2", "want SYMBOL:DECIMALS:SUPPLY"},
      {":18:1", "symbol must be 1 to 11 letters or digits"},
      {"Q D:18:1", "symbol must be 1 to 11 letters or digits"},
      {"ABCDEFGHIJKL:18:1", "symbol must be 1 to 11 letters or digits"},
      {"QDT:37:1", "decimals must be 0 to 36"},
      {"QDT:-1:1", "decimals must be 0 to 36"},
      {"QDT:x:1", "decimals must be 0 to 36"},
      {"QDT:18:1.5", "supply must be a whole number below 2^256 base units"},
      {"QDT:18:", "supply must be a whole number below 2^256 base units"},
      {"MAX:0:115792089237316195423570985008687907853269984665640564039457584007913129639936",
       "supply must be a whole number below 2^256 base units"},
      {"QDT:36:1000000000000000000000000000000000000000000000",
       "supply must be a whole number below 2^256 base units"},
  };
  for (const auto& [text, reason] : cases) {
    auto settings = parseTokenSettings(text);
    ASSERT_FALSE(settings.ok()) << text;
    EXPECT_EQ(settings.error().text(), "invalid token " + std::string(text) + ": " + reason);
  }
}

// Two runs with one seed must agree on the whole block and on the token address, because a
// restarted node and its clients count on finding the same chain again.
TEST(Genesis, SameSettingsGiveTheSameChainAndOthersAnother) {
  const Genesis a = testing::makeSmallGenesis("seed");
  const Genesis b = testing::makeSmallGenesis("seed");
  const Genesis c = testing::makeSmallGenesis("other");
  EXPECT_EQ(a.block, b.block);
  EXPECT_EQ(a.tokens.front().address, b.tokens.front().address);
  EXPECT_NE(a.block.Hash, c.block.Hash);
  EXPECT_NE(a.tokens.front().address, c.tokens.front().address);

  auto settings = testing::smallSettings("seed");
  // One unit more per account is the smallest change of balance; it must already show in the state
  // root, which is how a chain with other balances is told apart.
  settings.balanceUnits += 1;
  const Genesis richer = makeGenesis(settings).value();
  EXPECT_NE(a.block.Root, richer.block.Root);

  // The genesis block reads back with the chain's own reader.
  auto read = chain::Deserialize(a.block.Serialize());
  // Stops here on failure because the checks below dereference the result.
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(*read, a.block);
  EXPECT_EQ(read->Height, 0u);
  EXPECT_EQ(read->Hash.size(), 32u);
}

TEST(Genesis, FundsEveryAccountAndGivesTheTokensToTheFirst) {
  const Genesis genesis = testing::makeSmallGenesis();
  // The size is asserted first because the lines below index the keys. The secp256k1 accounts come
  // before the ed25519 ones, so 0 and 1 are of the first scheme and 2 and 3 of the second.
  ASSERT_EQ(genesis.keys.size(), 4u);
  EXPECT_EQ(genesis.keys[0].scheme, KeyScheme::secp256k1);
  EXPECT_EQ(genesis.keys[3].scheme, KeyScheme::ed25519);
  for (const auto& key : genesis.keys)
    EXPECT_EQ(genesis.state.account(key.account).balance, testing::kBalance);
  const TokenContract* token = genesis.state.token(genesis.tokens.front().address);
  ASSERT_NE(token, nullptr);
  // The whole supply of 1000 tokens, 10^21 base units, lies with key 0.
  EXPECT_EQ(token->balanceOf(genesis.keys[0].account), testing::tokens(1000));
}

TEST(Genesis, RefusesSettingsThatCannotWork) {
  auto settings = testing::smallSettings();
  // The tokens are given to the first key, which must be a secp256k1 one, so no number of ed25519
  // accounts can replace it.
  settings.secp256k1Accounts = 0;
  EXPECT_EQ(makeGenesis(settings).error().text(),
            "at least one secp256k1 account is needed to hold the tokens");
  settings = testing::smallSettings();
  // Three such balances would just fit into 64 bits; the four accounts of the small settings need
  // 24,595,658,764,946,068,820 units and overflow.
  settings.balanceUnits = 18446744073709551615u / 3;
  EXPECT_EQ(makeGenesis(settings).error().text(), "native supply overflows 64 bits");
  // The balance is still too large, so this error also shows that the account limit is checked
  // before the supply is added up.
  settings.ed25519Accounts = 1001;
  EXPECT_EQ(makeGenesis(settings).error().text(), "at most 1000 accounts per scheme");
}

TEST(Banner, QelTextOfUnits) {
  // One Qel is 10^11 units. The fraction has up to 11 digits and loses its trailing zeros:
  // 150000000000 gives "1.5" and not "1.50000000000". The last case is the largest 64-bit value.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {100000000000, "1"},
      {150000000000, "1.5"},
      {1, "0.00000000001"},
      {18446744073709551615u, "184467440.73709551615"},
  };
  for (const auto& [units, text] : cases) EXPECT_EQ(qelText(units), text);
}

}  // namespace
}  // namespace qel::devnode

namespace qel::devnode {
namespace {

// The reverse of qelText. Amounts are read exactly, down to a single unit and up to the largest
// 64-bit value.
TEST(QelText, ReadsDecimalQelAndRefusesTheRest) {
  EXPECT_EQ(parseQelText("1000").value(), 1000 * kUnitsPerQel);
  EXPECT_EQ(parseQelText("0.5").value(), kUnitsPerQel / 2);
  EXPECT_EQ(parseQelText("0.00000000001").value(), 1u);
  EXPECT_EQ(parseQelText("184467440.73709551615").value(), 18446744073709551615u);
  // Refused instead of rounded or wrapped: 0.000000000001 has 12 decimals, and
  // 184467440.73709551616 is one unit more than 64 bits hold. A point needs digits on both sides.
  for (const char* bad : {"", "-1", "1.", ".5", "1e3", "0.000000000001", "184467440.73709551616",
                          "1,5", "abc"}) {
    SCOPED_TRACE(bad);
    auto read = parseQelText(bad);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(),
              "want a decimal number of Qel with at most 11 decimals, at most "
              "184467440.73709551615");
  }
}

}  // namespace
}  // namespace qel::devnode
