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

// Asked once: the answer does not change while the program runs.
const bool kProcessorHasSsse3 = processor_has_ssse3();
bool vector_instructions_allowed = true;

}  // namespace

bool has_ssse3() { return kProcessorHasSsse3 && vector_instructions_allowed; }

void allow_vector_instructions(bool allowed) { vector_instructions_allowed = allowed; }

}  // namespace platform
