#pragma once
// The development chain's starting point, made from a seed text and a few
// settings: funded development accounts of both schemes, built-in token
// contracts, and the genesis block at height 0. The same settings give the
// same keys, contract addresses and genesis block on every start; a state
// file is only replayed over the genesis it was made on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chain/block.hpp"
#include "common/result.hpp"
#include "devnode/chain_state.hpp"
#include "devnode/dev_key.hpp"
#include "eth/big_int.hpp"

namespace qel::devnode {

inline constexpr std::string_view kDefaultSeed = "qel-devnode";
inline constexpr std::uint64_t kUnitsPerQel = 100'000'000'000;  // 10^11
inline constexpr std::uint64_t kBlockGasLimit = 30'000'000;
// Decimals above this make no sense for a token and are refused.
inline constexpr unsigned kMaxTokenDecimals = 36;

struct TokenSettings {
  std::string symbol;
  unsigned decimals = 18;
  eth::BigInt supply;  // whole tokens; the contract holds supply * 10^decimals
};

// "SYMBOL:DECIMALS:SUPPLY", e.g. "QDT:18:1000000". Errors "invalid token
// <text>: want SYMBOL:DECIMALS:SUPPLY", "... symbol must be 1 to 11 letters
// or digits", "... decimals must be 0 to 36", "... supply must be a whole
// number below 2^256 base units".
Result<TokenSettings> parseTokenSettings(std::string_view text);

// A decimal text of Qel ("1000", "0.5") as units: at most 11 decimals and
// 18446744073709551615 units. Error "want a decimal number of Qel with at
// most 11 decimals, at most 184467440.73709551615".
Result<std::uint64_t> parseQelText(std::string_view text);

struct GenesisSettings {
  std::string seed{kDefaultSeed};
  std::uint32_t secp256k1Accounts = 3;
  std::uint32_t ed25519Accounts = 3;
  std::uint64_t balanceUnits = 1'000'000 * kUnitsPerQel;  // per account
  std::vector<TokenSettings> tokens{{"QDT", 18, 1'000'000}};
};

struct GenesisToken {
  TokenSettings settings;
  EvmAddress address{};
  EvmAddress holder{};  // the first secp256k1 account
};

struct Genesis {
  std::vector<DevKey> keys;  // secp256k1 keys first, then ed25519
  std::uint64_t balanceUnits = 0;
  std::vector<GenesisToken> tokens;
  ChainState state;
  chain::Block block;  // height 0, no transactions
};

// Errors: "at least one secp256k1 account is needed to hold the tokens"
// (when tokens are asked for), "at most 1000 accounts per scheme", the
// supply overflow of ChainState::fund, key derivation errors.
Result<Genesis> makeGenesis(const GenesisSettings& settings);

}  // namespace qel::devnode
