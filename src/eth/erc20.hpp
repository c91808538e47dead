#pragma once
// ERC-20 pieces the wallet needs: the call data of `transfer` and the
// signature topic of the `Transfer` event.

#include <string_view>

#include "crypto/bytes.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"

namespace qel::eth {

// Keccak-256 of "Transfer(address,address,uint256)", as "0x" and 64
// lower-case hex digits: the first topic of a Transfer event.
inline constexpr std::string_view kTransferEventSignature =
    "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";

// The selector of transfer(address,uint256): a9 05 9c bb.
inline constexpr std::uint8_t kTransferSelector[4] = {0xa9, 0x05, 0x9c, 0xbb};

// Selector, the recipient left-padded to 32 bytes, then the magnitude of
// `amount` big-endian left-padded to 32 bytes (written whole when longer).
Bytes transferCallData(const EvmAddress& recipient, const BigInt& amount);

}  // namespace qel::eth
