#pragma once
// Arbitrary-precision integers of Ethereum values (amounts, signature
// values, chain ids) and their big-endian byte forms.

#include <boost/multiprecision/cpp_int.hpp>
#include <cstddef>

#include "crypto/bytes.hpp"

namespace qel::eth {

using BigInt = boost::multiprecision::cpp_int;

// The bytes read as one unsigned big-endian integer; any length, leading
// zero bytes allowed; no bytes give 0.
BigInt bigFromBytes(ByteView bytes);

// The magnitude, big-endian, without leading zero bytes; 0 gives no bytes.
Bytes bigToBytes(const BigInt& value);

// The magnitude, big-endian, left-padded with zeros to `width` bytes; a
// magnitude of more than `width` bytes is written whole.
Bytes bigToPaddedBytes(const BigInt& value, std::size_t width);

}  // namespace qel::eth
