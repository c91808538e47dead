#pragma once
// The process-wide choice of network, which decides the three-character
// prefix of every address text. Written only during start-up (SetNetWork),
// read without locks afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::chain {

inline constexpr std::uint8_t kMainNet = 0;
inline constexpr std::uint8_t kTestNet = 1;

struct NetworkPrefix {
  std::uint8_t network;
  std::string_view prefix;
};

// Exactly these two entries; prefixes are compared with their letter case.
inline constexpr std::array<NetworkPrefix, 2> prefixSet{{{kMainNet, "Qel"}, {kTestNet, "leQ"}}};

// The prefix of a network number, or none when prefixSet has no entry.
std::optional<std::string_view> networkPrefix(std::uint8_t network);

// 0 = main network, 1 = test network; 1 until SetNetWork runs.
extern std::uint8_t CurrentNetWork;

// Text of the all-zero protocol 0 address under the current prefix:
// "leQ0" and 40 zeros until SetNetWork runs.
extern std::string GenesisAddress;

// "mainnet" in any letter case selects the main network, every other name
// (the empty one included) the test network; GenesisAddress follows.
void SetNetWork(std::string_view name);

}  // namespace qel::chain
