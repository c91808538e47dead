#pragma once
// The fixed values of the two transfers the service builds.

#include <cstdint>

namespace qel::api::wallet {

// GasLimit, GasFeeCap and GasPrice of a native transfer.
inline constexpr std::uint64_t kNativeGas = 21000;
// The token transfer's Ethereum transaction: EIP-155 chain id, gas price and gas limit.
inline constexpr std::uint64_t kTokenChainId = 2559;
inline constexpr std::uint64_t kTokenGas = 21000;

}  // namespace qel::api::wallet
