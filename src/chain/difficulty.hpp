#pragma once
// Proof-of-work tables of the chain library, built once (at first use, or
// eagerly by setUpChainLibrary) and read-only afterwards.

#include <cstdint>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

namespace qel::chain {

namespace difficulty {

// 2^255 - 1.
const boost::multiprecision::cpp_int& powLimit();

}  // namespace difficulty

namespace diffhash {

// 8 * 3 * 5 * 7 * 11 * 13.
inline constexpr std::int64_t m = 120120;
inline constexpr std::int64_t sizeInBits = 2048;

struct pair {
  std::int64_t p;
  std::int64_t q;  // the inverse of m modulo p
  bool operator==(const pair&) const = default;
};

// The odd primes up to and including num, ascending.
std::vector<std::int64_t> primeLessThanN(std::int64_t num);

// base^exponent mod modulus (0 when modulus is 1), by square-and-multiply;
// the same value as multiplying exponent times.
std::int64_t modExp(std::int64_t base, std::int64_t exponent, std::int64_t modulus);

// primeLessThanN(65536): 3 to 65521, 6541 entries.
const std::vector<std::int64_t>& odd_primes();
// x with 7 <= x < m, x = 7 mod 8, coprime to 3, 5, 7, 11, 13: 5760 entries.
const std::vector<std::int64_t>& residues();
// (p, m^(p-2) mod p) for the odd primes from 17 on: 6536 entries.
const std::vector<pair>& sieve_info();

}  // namespace diffhash

}  // namespace qel::chain
