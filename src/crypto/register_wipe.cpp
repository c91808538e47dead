/*
 * Zeroes the SIMD registers of the calling thread with the widest routine that the CPU and kernel
 * support. choose() picks a function and its label together, and both public functions read that
 * one constant, so the reported kind is that of the routine that runs. Builds that are not x86-64
 * with GCC or Clang get a routine that does nothing.
 */
#include "crypto/register_wipe.hpp"

namespace qel::crypto {
namespace {

struct Choice {
  void (*wipe)();
  const char* kind;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// A register XORed with itself is zero whatever it held. SSE2 belongs to the x86-64 baseline, so
// no target attribute is needed; pxor leaves the upper half of a ymm register as it was, which is
// why this is the last choice.
__attribute__((noinline)) void wipeSse() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
      "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
      "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
      "pxor %%xmm15, %%xmm15" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
            "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// vzeroall clears ymm0-15 whole (and, on AVX-512 machines, zmm0-15).
__attribute__((noinline, target("avx"))) void wipeAvx() {
  // The clobber list makes the compiler keep no live value in these registers across the asm; an
  // xmm name there stands for the whole register.
  asm volatile("vzeroall" ::
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                     "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// vzeroall for zmm0-15, a zeroing idiom for each of zmm16-31 (which
// vzeroall leaves alone), and the mask registers, which hold the compare
// results of the string routines.
__attribute__((noinline, target("avx512f"))) void wipeAvx512() {
  // The 16-bit kxorw is part of AVX512F and zeroes the upper bits of the mask register too, so the
  // wider forms, which need AVX512BW, are not required.
  asm volatile(
      "vzeroall\n\t"
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31\n\t"
      "kxorw %%k0, %%k0, %%k0\n\tkxorw %%k1, %%k1, %%k1\n\tkxorw %%k2, %%k2, %%k2\n\t"
      "kxorw %%k3, %%k3, %%k3\n\tkxorw %%k4, %%k4, %%k4\n\tkxorw %%k5, %%k5, %%k5\n\t"
      "kxorw %%k6, %%k6, %%k6\n\tkxorw %%k7, %%k7, %%k7" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
            "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19",
            "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28",
            "xmm29", "xmm30", "xmm31", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7");
}

Choice choose() {
  __builtin_cpu_init();
  // The kernel must save the state too; __builtin_cpu_supports checks both.
  if (__builtin_cpu_supports("avx512f")) return {wipeAvx512, "avx512"};
  // Tested after AVX-512, because such a CPU reports AVX as well and would stop here with zmm16-31
  // and the masks uncleared.
  if (__builtin_cpu_supports("avx")) return {wipeAvx, "avx"};
  return {wipeSse, "sse"};
}

#else

Choice choose() {
  // A lambda without captures converts to a plain function pointer, so wipe can be called here
  // without a null check.
  return {[] {}, "none"};
}

#endif

// Chosen once, before main; read without a lock afterwards.
const Choice chosen = choose();

}  // namespace

// Call this only after static initialisation: until choose() has run, the pointer is null.
void wipeVectorRegisters() {
  chosen.wipe();
}

const char* vectorRegisterWipeKind() {
  return chosen.kind;
}

}  // namespace qel::crypto
