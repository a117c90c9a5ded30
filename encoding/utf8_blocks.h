// The UTF-8 check sixteen bytes at a time with SSSE3, thirty-two with AVX2
// where the processor has it: the lookup method of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte", 2021). Three
// table look-ups by the nibbles of each byte and of the byte before it
// tell every rule that a pair of bytes can break; whether a continuation
// byte may follow a continuation byte is told by the bytes two and three
// places before it.
#ifndef KALVERO_ENCODING_UTF8_BLOCKS_H
#define KALVERO_ENCODING_UTF8_BLOCKS_H

#include <cstddef>

namespace encoding {

// For `bytes` of at least 16, the text before them ending where a character
// ends: the offset, a multiple of 16, before which every byte fits the
// ones before it. It falls short of the last whole block only at a group
// of blocks that breaks a rule, and says nothing of a character cut off at
// that offset, which the bytes after it complete or break. Only where the
// processor has SSSE3.
std::size_t utf8_blocks_that_fit(const unsigned char* bytes, std::size_t size);

}  // namespace encoding

#endif  // KALVERO_ENCODING_UTF8_BLOCKS_H
