#include "encoding/utf16_blocks.h"

#include <array>
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#define KALVERO_SSSE3 __attribute__((target("ssse3")))
#endif

namespace encoding {

#if defined(__i386__) || defined(__x86_64__)

namespace {

// For each set of lanes holding two bytes (bit i for lane i): the shuffle
// that keeps each lane's first byte and, where it holds two, its second,
// and the bytes kept.
struct Packing {
  std::array<std::array<std::uint8_t, 16>, 256> shuffle;
  std::array<std::uint8_t, 256> length;
};

Packing make_packing() {
  Packing packing{};
  for (unsigned two = 0; two < 256; ++two) {
    unsigned kept = 0;
    std::array<std::uint8_t, 16>& shuffle = packing.shuffle[two];
    shuffle.fill(0x80);
    for (unsigned lane = 0; lane < 8; ++lane) {
      shuffle[kept++] = static_cast<std::uint8_t>(2 * lane);
      if ((two >> lane & 1) != 0) shuffle[kept++] = static_cast<std::uint8_t>(2 * lane + 1);
    }
    packing.length[two] = static_cast<std::uint8_t>(kept);
  }
  return packing;
}

const Packing kPacking = make_packing();

}  // namespace

KALVERO_SSSE3 std::size_t utf16_short_blocks(const unsigned char* bytes, std::size_t size, bool little_endian,
                                             char* out, std::size_t& written) {
  const Packing& tables = kPacking;
  const __m128i to_little = little_endian
                                ? _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
                                : _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m128i zero = _mm_setzero_si128();
  const __m128i too_high = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i ascii_top = _mm_set1_epi16(0x7F);
  const __m128i low_six = _mm_set1_epi16(0x3F);
  const __m128i lead_mark = _mm_set1_epi16(0xC0);
  const __m128i trail_mark = _mm_set1_epi16(static_cast<short>(0x8000));
  std::size_t at = 0;
  written = 0;
  for (; at + 16 <= size; at += 16) {
    const __m128i units =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), to_little);
    // A zero ends the text, and U+0800 and above take three bytes or
    // more: such a block goes by the whole rule.
    const __m128i zeros = _mm_cmpeq_epi16(units, zero);
    const __m128i short_units = _mm_cmpeq_epi16(_mm_and_si128(units, too_high), zero);
    if (_mm_movemask_epi8(_mm_andnot_si128(zeros, short_units)) != 0xFFFF) break;
    // Two bytes: 110xxxxx then 10xxxxxx, little-endian in the lane; one
    // byte: the unit itself in the lane's first byte.
    const __m128i two = _mm_cmpgt_epi16(units, ascii_top);
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 6), lead_mark);
    const __m128i trail = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(units, low_six), 8), trail_mark);
    const __m128i pair = _mm_or_si128(lead, trail);
    const __m128i lanes = _mm_or_si128(_mm_and_si128(two, pair), _mm_andnot_si128(two, units));
    const auto which = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(two, zero)));
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.shuffle[which].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm_shuffle_epi8(lanes, shuffle));
    written += tables.length[which];
  }
  return at;
}

#else

std::size_t utf16_short_blocks(const unsigned char*, std::size_t, bool, char*, std::size_t& written) {
  written = 0;
  return 0;
}

#endif

}  // namespace encoding
