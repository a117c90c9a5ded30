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

// Allows or forbids the vector paths, whatever the processor: the tests
// run the plain paths on machines that have the vector ones.
void allow_vector_instructions(bool allowed);

}  // namespace platform

#endif  // KALVERO_PLATFORM_PROCESSOR_H
