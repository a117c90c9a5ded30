// What the processor can do beyond the instructions every machine Kalvero
// runs on has: a 32-bit Windows XP machine may lack even SSE2, so the
// program is built for the plain instruction set, and the few loops that
// vector instructions speed up choose their path at run time.
#ifndef KALVERO_PLATFORM_PROCESSOR_H
#define KALVERO_PLATFORM_PROCESSOR_H

namespace platform {

// Whether the processor runs SSSE3 (x86 since 2006) and its use is
// allowed.
bool has_ssse3();

// Whether the processor runs AVX2 (x86 since 2013), the system keeps its
// registers, and its use is allowed. Only in 64-bit builds other than
// Windows: GCC does not keep 32-byte values aligned on a Windows stack,
// and the Windows build is 32-bit.
bool has_avx2();

// The widest vector instructions the program may use, whatever the
// processor has: the tests run each path on machines that have the wider
// ones.
enum class Vectors { kNone, kSsse3, kWidest };
void allow_vector_instructions(Vectors allowed);

}  // namespace platform

#endif  // KALVERO_PLATFORM_PROCESSOR_H
