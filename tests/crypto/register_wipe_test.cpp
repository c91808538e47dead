/*
 * Fills the upper AVX-512 registers and two mask registers with a known pattern, wipes them, and
 * reads them back to see that nothing stayed. A second test compares the reported wipe routine
 * with what the CPU supports. The code is built for x86-64 with GCC or Clang only.
 */
#include "crypto/register_wipe.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace qel::crypto {
namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// This file is built without AVX-512 code generation, so the compiler
// itself never uses zmm16-31 or the mask registers: what the first block
// puts there stays until wipeVectorRegisters or the second block.
__attribute__((target("avx512f"), noinline)) void fillUpperZmmAndMasks(
    const std::uint8_t* pattern) {
  // Loads the 64 pattern bytes into zmm16 and copies them to zmm17 through zmm31, then puts 0xabcd
  // into k1 and k7. The caller must pass at least 64 readable bytes.
  asm volatile(
      "vmovdqu64 (%0), %%zmm16\n\tvmovdqa64 %%zmm16, %%zmm17\n\tvmovdqa64 %%zmm16, %%zmm18\n\t"
      "vmovdqa64 %%zmm16, %%zmm19\n\tvmovdqa64 %%zmm16, %%zmm20\n\tvmovdqa64 %%zmm16, %%zmm21\n\t"
      "vmovdqa64 %%zmm16, %%zmm22\n\tvmovdqa64 %%zmm16, %%zmm23\n\tvmovdqa64 %%zmm16, %%zmm24\n\t"
      "vmovdqa64 %%zmm16, %%zmm25\n\tvmovdqa64 %%zmm16, %%zmm26\n\tvmovdqa64 %%zmm16, %%zmm27\n\t"
      "vmovdqa64 %%zmm16, %%zmm28\n\tvmovdqa64 %%zmm16, %%zmm29\n\tvmovdqa64 %%zmm16, %%zmm30\n\t"
      "vmovdqa64 %%zmm16, %%zmm31\n\t"
      "movl $0xabcd, %%eax\n\tkmovw %%eax, %%k1\n\tkmovw %%eax, %%k7" ::"r"(pattern)
      : "eax", "memory");
}

// Stores zmm16 to zmm31 one after another, 64 bytes each, so out needs 1024 bytes; zmm31 lands at
// offset 960. masks needs two entries, for k1 and k7.
__attribute__((target("avx512f"), noinline)) void readUpperZmmAndMasks(std::uint8_t* out,
                                                                       std::uint32_t* masks) {
  asm volatile(
      "vmovdqu64 %%zmm16, 0(%0)\n\tvmovdqu64 %%zmm17, 64(%0)\n\tvmovdqu64 %%zmm18, 128(%0)\n\t"
      "vmovdqu64 %%zmm19, 192(%0)\n\tvmovdqu64 %%zmm20, 256(%0)\n\tvmovdqu64 %%zmm21, 320(%0)\n\t"
      "vmovdqu64 %%zmm22, 384(%0)\n\tvmovdqu64 %%zmm23, 448(%0)\n\tvmovdqu64 %%zmm24, 512(%0)\n\t"
      "vmovdqu64 %%zmm25, 576(%0)\n\tvmovdqu64 %%zmm26, 640(%0)\n\tvmovdqu64 %%zmm27, 704(%0)\n\t"
      "vmovdqu64 %%zmm28, 768(%0)\n\tvmovdqu64 %%zmm29, 832(%0)\n\tvmovdqu64 %%zmm30, 896(%0)\n\t"
      "vmovdqu64 %%zmm31, 960(%0)\n\t"
      "kmovw %%k1, %%eax\n\tmovl %%eax, 0(%1)\n\tkmovw %%k7, %%eax\n\tmovl %%eax, 4(%1)" ::"r"(out),
      "r"(masks)
      : "eax", "memory");
}

TEST(RegisterWipe, ClearsTheUpperZmmRegistersAndTheMasksWithAvx512) {
  // The helpers execute AVX-512 instructions, which would fault on a CPU without them.
  if (std::string(vectorRegisterWipeKind()) != "avx512") GTEST_SKIP() << "no AVX-512 here";
  std::array<std::uint8_t, 64> pattern;
  pattern.fill(0x5a);  // stands for key text that a string routine moved
  std::array<std::uint8_t, 16 * 64> seen{};
  std::array<std::uint32_t, 2> masks{};

  // The probe itself: without the wipe the pattern reads back.
  fillUpperZmmAndMasks(pattern.data());
  readUpperZmmAndMasks(seen.data(), masks.data());
  // Without this check, a probe that reads nothing back would make the wipe look successful.
  ASSERT_EQ(seen.front(), 0x5a);
  ASSERT_EQ(seen.back(), 0x5a);
  ASSERT_EQ(masks[0], 0xabcdu);

  fillUpperZmmAndMasks(pattern.data());
  wipeVectorRegisters();
  readUpperZmmAndMasks(seen.data(), masks.data());
  // The index gives register and byte: 130 is byte 2 of zmm18.
  for (std::size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], 0) << "zmm" << 16 + i / 64 << " byte " << i % 64;
  EXPECT_EQ(masks[0], 0u);
  EXPECT_EQ(masks[1], 0u);
}

TEST(RegisterWipe, TheRoutineFollowsTheCpu) {
  const std::string kind = vectorRegisterWipeKind();
  __builtin_cpu_init();
  // The widest set is asked for first, because a CPU with AVX-512 reports AVX too.
  const std::string expected = __builtin_cpu_supports("avx512f") ? "avx512"
                               : __builtin_cpu_supports("avx")   ? "avx"
                                                                 : "sse";
  EXPECT_EQ(kind, expected);
  wipeVectorRegisters();  // and it runs here, whatever it is
}

#endif

}  // namespace
}  // namespace qel::crypto
