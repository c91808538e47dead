/*
 * Converts integers to and from base-256 digits, most significant byte first; the sign is dropped
 * on the way out.
 */
#include "eth/big_int.hpp"

#include <iterator>

namespace qel::eth {

BigInt bigFromBytes(ByteView bytes) {
  BigInt out;
  if (!bytes.empty()) boost::multiprecision::import_bits(out, bytes.begin(), bytes.end(), 8);
  return out;
}

Bytes bigToBytes(const BigInt& value) {
  Bytes out;
  if (value.is_zero()) return out;
  BigInt magnitude = boost::multiprecision::abs(value);
  boost::multiprecision::export_bits(magnitude, std::back_inserter(out), 8);
  return out;
}

Bytes bigToPaddedBytes(const BigInt& value, std::size_t width) {
  Bytes digits = bigToBytes(value);
  // Returning here also keeps the unsigned subtraction below from wrapping; 0x1234 at width 4
  // becomes 00 00 12 34.
  if (digits.size() >= width) return digits;
  Bytes out(width - digits.size(), 0);
  out.insert(out.end(), digits.begin(), digits.end());
  return out;
}

}  // namespace qel::eth
