/*
 * Checks the process-wide network selection: its value at program start, the address prefixes, and
 * the genesis address that changes with it. Since the selection is global, the tests that change
 * it hold a scope object.
 */
#include "chain/network.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace qel::chain {
namespace {

// Taken while the program starts, before any test selects a network.
const std::uint8_t kNetworkAtStart = CurrentNetWork;
// A three-letter prefix, a '0' and forty zeros make 44 characters.
const std::string kTestnetGenesis = "leQ0" + std::string(40, '0');
const std::string kMainnetGenesis = "Qel0" + std::string(40, '0');

TEST(Network, StartsOnTestnet) {
  EXPECT_EQ(kNetworkAtStart, kTestNet);
}

TEST(Network, PrefixTable) {
  EXPECT_EQ(networkPrefix(kMainNet).value(), "Qel");
  EXPECT_EQ(networkPrefix(kTestNet).value(), "leQ");
  EXPECT_FALSE(networkPrefix(2).has_value());
  EXPECT_EQ(prefixSet.size(), 2u);
}

TEST(Network, SetNetWorkByName) {
  testing::NetworkScope restore("testnet");
  const struct {
    const char* name;
    std::uint8_t network;
  } cases[] = {
      {"mainnet", kMainNet}, {"MAINNET", kMainNet}, {"MainNet", kMainNet},  {"testnet", kTestNet},
      {"", kTestNet},        {"devnet", kTestNet},  {"mainnet ", kTestNet}, {"main", kTestNet},
  };
  // Letter case is ignored but spaces are not: "mainnet " ends on the testnet, as does the partial
  // name "main".
  for (const auto& c : cases) {
    SetNetWork(c.name);
    EXPECT_EQ(CurrentNetWork, c.network) << '"' << c.name << '"';
    EXPECT_EQ(GenesisAddress, c.network == kMainNet ? kMainnetGenesis : kTestnetGenesis);
  }
}

TEST(Network, GenesisAddressFollowsTheNetwork) {
  // The scope selects mainnet itself, so the address is already right before SetNetWork is called.
  testing::NetworkScope restore("mainnet");
  EXPECT_EQ(GenesisAddress, kMainnetGenesis);
  SetNetWork("testnet");
  EXPECT_EQ(GenesisAddress, kTestnetGenesis);
  EXPECT_EQ(GenesisAddress.size(), 44u);
}

}  // namespace
}  // namespace qel::chain
