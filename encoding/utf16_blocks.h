// UTF-16 to UTF-8 eight code units at a time, with SSSE3, for the units a
// shop's text is made of: ASCII and Russian, all below U+0800. Each unit
// is made its one or two bytes of UTF-8 in a 16-bit lane, and a shuffle
// chosen by which lanes hold two bytes packs them (the method of Lemire
// and Clausecker's "Transcoding Unicode characters with AVX-512
// instructions", 2023, at 128 bits and for the short units alone).
#ifndef KALVERO_ENCODING_UTF16_BLOCKS_H
#define KALVERO_ENCODING_UTF16_BLOCKS_H

#include <cstddef>

namespace encoding {

// Writes the UTF-8 of the blocks of eight units at the start of `bytes`
// (`size` of them) up to the first block holding a unit that is zero or
// U+0800 or above, and returns the bytes of UTF-16 taken, a multiple of 16.
// `out` must have room for 16 bytes past the UTF-8 of the units taken;
// `written` is what they gave. Only where the processor has SSSE3.
std::size_t utf16_short_blocks(const unsigned char* bytes, std::size_t size, bool little_endian, char* out,
                               std::size_t& written);

}  // namespace encoding

#endif  // KALVERO_ENCODING_UTF16_BLOCKS_H
