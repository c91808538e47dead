/*
 * Appends the pieces of the call in order: 4 selector bytes, 12 zeros and the 20 address bytes,
 * then the amount; 68 bytes when the amount fits in 32.
 */
#include "eth/erc20.hpp"

namespace qel::eth {

Bytes transferCallData(const EvmAddress& recipient, const BigInt& amount) {
  Bytes out(std::begin(kTransferSelector), std::end(kTransferSelector));
  out.insert(out.end(), 12, 0);
  out.insert(out.end(), recipient.begin(), recipient.end());
  Bytes word = bigToPaddedBytes(amount, 32);
  out.insert(out.end(), word.begin(), word.end());
  return out;
}

}  // namespace qel::eth
