#pragma once
// Transactions and keys shared by the transaction and signature tests.

#include <string>

#include "crypto/bytes.hpp"
#include "eth/transaction.hpp"
#include "test_bytes.hpp"

namespace qel::eth::testing {

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The example transaction of EIP-155, before signing, and its key.
inline Bytes eip155Key() {
  return hexBytes(repeat("46", 32));
}

inline LegacyTx eip155Unsigned() {
  LegacyTx tx;
  tx.nonce = 9;
  tx.gasPrice = BigInt("20000000000");
  tx.gas = 21000;
  EvmAddress to{};
  to.fill(0x35);
  tx.to = to;
  tx.value = BigInt("1000000000000000000");
  return tx;
}

inline const char* kEip155Raw =
    "f86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a76400008025a028"
    "ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb703304b38"
    "00ccf555c9f3dc64214b297fb1966a3b6d83";

inline const char* kEip155Sender = "0x9d8A62f656a8d1615C1294fd71e9CFb3E4855A4F";

// Any valid key for transactions signed in the tests.
inline Bytes testKey() {
  return hexBytes(repeat("0123456789abcdef", 4));
}

}  // namespace qel::eth::testing
