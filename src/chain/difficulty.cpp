/*
 * Computes constant number tables and hands out references to them. Each table is a function-local
 * static, which C++ builds once even when threads race for the first call; sieve_info fetches
 * odd_primes itself, so callers need no order.
 */
#include "chain/difficulty.hpp"

#include <cmath>

namespace qel::chain {

namespace difficulty {

const boost::multiprecision::cpp_int& powLimit() {
  static const boost::multiprecision::cpp_int limit =
      (boost::multiprecision::cpp_int(1) << 255) - 1;
  return limit;
}

}  // namespace difficulty

namespace diffhash {

std::vector<std::int64_t> primeLessThanN(std::int64_t num) {
  std::vector<std::int64_t> primes;
  // Also keeps a negative num away from the unsigned size below.
  if (num < 3) return primes;
  std::vector<bool> composite(static_cast<std::size_t>(num) + 1, false);
  const auto root = static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(num))));
  // A composite up to num has a factor no larger than its root, so larger i need no pass.
  for (std::int64_t i = 3; i <= root; i += 2)
    if (!composite[i])
      for (std::int64_t j = 2 * i; j <= num; j += i) composite[j] = true;
  for (std::int64_t j = 3; j <= num; j += 2)
    if (!composite[j]) primes.push_back(j);
  return primes;
}

// Both factors stay below the modulus, so the products fit while it is at most about 3.03e9. For
// 3^5 mod 7 the result goes 1, 3, 3, 5 as base goes 3, 2, 4.
std::int64_t modExp(std::int64_t base, std::int64_t exponent, std::int64_t modulus) {
  if (modulus == 1) return 0;
  std::int64_t result = 1;
  base %= modulus;
  for (; exponent > 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

const std::vector<std::int64_t>& odd_primes() {
  static const std::vector<std::int64_t> primes = primeLessThanN(65536);
  return primes;
}

const std::vector<std::int64_t>& residues() {
  static const std::vector<std::int64_t> table = [] {
    std::vector<std::int64_t> out;
    // Steps of 8 from 7 keep x = 7 mod 8; 7 and 15 fall to the divisor tests, so the first entry
    // is 23.
    for (std::int64_t x = 7; x < m; x += 8)
      if (x % 3 != 0 && x % 5 != 0 && x % 7 != 0 && x % 11 != 0 && x % 13 != 0) out.push_back(x);
    return out;
  }();
  return table;
}

const std::vector<pair>& sieve_info() {
  static const std::vector<pair> table = [] {
    std::vector<pair> out;
    const auto& primes = odd_primes();
    // Skips 3, 5, 7, 11 and 13, which divide m and so have no inverse. For the rest Fermat's
    // little theorem gives it: for p = 17, m % p is 15 and q is 8, as 15 * 8 = 120 = 7 * 17 + 1.
    for (std::size_t i = 5; i < primes.size(); ++i) {
      const std::int64_t p = primes[i];
      out.push_back({p, modExp(m % p, p - 2, p)});
    }
    return out;
  }();
  return table;
}

}  // namespace diffhash

}  // namespace qel::chain
