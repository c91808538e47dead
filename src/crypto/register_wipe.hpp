#pragma once
// Wiping the vector registers of the calling thread. The C library's string
// and memory routines move text through the SIMD registers (on AVX-512
// machines through zmm16-31, which nothing else touches for long), so a key
// that a request copied may stay there long after its memory was wiped, and
// end up in a core dump's saved register state. One routine per instruction
// set, chosen once by what the CPU offers: zmm0-31 and the mask registers
// with AVX-512, ymm0-15 with AVX, xmm0-15 otherwise.

namespace qel::crypto {

void wipeVectorRegisters();

// Which routine wipeVectorRegisters runs: "avx512", "avx", "sse" or "none"
// (not x86-64).
const char* vectorRegisterWipeKind();

}  // namespace qel::crypto
