#include "crypto/keccak.hpp"

#include <algorithm>
#include <bit>

namespace qel::crypto {
namespace {

constexpr std::size_t kRate = 136;  // bytes: 1600 - 2*256 bits

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
// Rotation of lane x + 5y (rho).
constexpr int kRho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                          25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// The permutation on 25 lanes held in locals, with every index a constant
// of the unrolled loops, so that the lanes stay in registers.
void keccakF1600(std::uint64_t st[25]) {
  std::uint64_t a[25];
  std::uint64_t b[25];
  std::uint64_t c[5];
  std::uint64_t d[5];
  std::copy(st, st + 25, a);
  for (std::uint64_t rc : kRoundConstants) {
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
      // theta, rho and pi: B[y, 2x + 3y] = rot(A[x, y] ^ D[x], r[x, y])
#pragma GCC unroll 25
    for (int i = 0; i < 25; ++i) {
      const int x = i % 5;
      const int y = i / 5;
      b[y + 5 * ((2 * x + 3 * y) % 5)] = std::rotl(a[i] ^ d[x], kRho[i]);
    }
    // chi
#pragma GCC unroll 25
    for (int i = 0; i < 25; ++i) {
      const int x = i % 5;
      const int row = i - x;
      a[i] = b[i] ^ (~b[row + (x + 1) % 5] & b[row + (x + 2) % 5]);
    }
    a[0] ^= rc;  // iota
  }
  std::copy(a, a + 25, st);
}

// Lanes are little-endian: byte k of the block goes to lane k/8, bits 8*(k%8).
inline void xorByte(std::uint64_t st[25], std::size_t k, std::uint8_t b) {
  st[k / 8] ^= static_cast<std::uint64_t>(b) << (8 * (k % 8));
}

}  // namespace

void Keccak256::update(ByteView data) {
  for (std::uint8_t b : data) {
    xorByte(state_, offset_, b);
    if (++offset_ == kRate) {
      keccakF1600(state_);
      offset_ = 0;
    }
  }
}

Hash32 Keccak256::finishWithDomain(std::uint8_t domain) {
  xorByte(state_, offset_, domain);
  xorByte(state_, kRate - 1, 0x80);
  keccakF1600(state_);
  Hash32 out;
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = static_cast<std::uint8_t>(state_[k / 8] >> (8 * (k % 8)));
  return out;
}

Hash32 Keccak256::finish() {
  return finishWithDomain(0x01);
}

Hash32 keccak256(ByteView data) {
  Keccak256 k;
  k.update(data);
  return k.finish();
}

Hash32 sha3_256(ByteView data) {
  Keccak256 k;
  k.update(data);
  return k.finishWithDomain(0x06);
}

}  // namespace qel::crypto
