#include "platform/processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

bool processor_has_ssse3() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // False on a processor without the instruction that asks.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_SSSE3) != 0;
#else
  return false;
#endif
}

// AVX2 needs the processor's word and the system's: the system saves the
// 256-bit registers on a switch only where it says so in XCR0.
bool processor_has_avx2() {
#if defined(__x86_64__) && !defined(_WIN32)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned kSseAndAvxState = 0x6;
  if ((xcr0 & kSseAndAvxState) != kSseAndAvxState) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

// Asked once: the answers do not change while the program runs.
const bool kProcessorHasSsse3 = processor_has_ssse3();
const bool kProcessorHasAvx2 = kProcessorHasSsse3 && processor_has_avx2();
Vectors vectors_allowed = Vectors::kWidest;

}  // namespace

bool has_ssse3() { return kProcessorHasSsse3 && vectors_allowed != Vectors::kNone; }

bool has_avx2() { return kProcessorHasAvx2 && vectors_allowed == Vectors::kWidest; }

void allow_vector_instructions(Vectors allowed) { vectors_allowed = allowed; }

}  // namespace platform
