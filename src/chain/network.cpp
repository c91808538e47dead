/*
 * Holds the current network and keeps the genesis address text in step with it.
 */
#include "chain/network.hpp"

#include <cctype>

namespace qel::chain {

std::uint8_t CurrentNetWork = kTestNet;
std::string GenesisAddress = "leQ00000000000000000000000000000000000000000";

std::optional<std::string_view> networkPrefix(std::uint8_t network) {
  for (const auto& entry : prefixSet)
    if (entry.network == network) return entry.prefix;
  return std::nullopt;
}

void SetNetWork(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  CurrentNetWork = lower == "mainnet" ? kMainNet : kTestNet;
  // The lookup cannot come back empty, as both possible numbers are in prefixSet. Cutting three
  // characters fits either prefix, so repeated calls work.
  GenesisAddress = std::string(*networkPrefix(CurrentNetWork)) + GenesisAddress.substr(3);
}

}  // namespace qel::chain
