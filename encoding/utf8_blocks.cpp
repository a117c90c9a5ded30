#include "encoding/utf8_blocks.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#define KALVERO_SSSE3 __attribute__((target("ssse3")))
#endif

namespace encoding {

#if defined(__i386__) || defined(__x86_64__)

namespace {

// What a pair of bytes (the one before, then this one) may break, a bit a
// rule. A pair is wrong where all three look-ups share a bit.
constexpr std::uint8_t kTooShort = 1 << 0;      // a lead or ASCII where a continuation is due
constexpr std::uint8_t kTooLong = 1 << 1;       // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

KALVERO_SSSE3 __m128i table(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                            std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7,
                            std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                            std::uint8_t b12, std::uint8_t b13, std::uint8_t b14, std::uint8_t b15) {
  return _mm_setr_epi8(
      static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
      static_cast<char>(b4), static_cast<char>(b5), static_cast<char>(b6), static_cast<char>(b7),
      static_cast<char>(b8), static_cast<char>(b9), static_cast<char>(b10), static_cast<char>(b11),
      static_cast<char>(b12), static_cast<char>(b13), static_cast<char>(b14), static_cast<char>(b15));
}

struct Tables {
  __m128i first_high;   // by the byte before's high nibble
  __m128i first_low;    // by its low nibble
  __m128i second_high;  // by this byte's high nibble
};

KALVERO_SSSE3 Tables make_tables() {
  constexpr std::uint8_t kLarge = kTooLarge | kTooLarge1000;
  Tables tables;
  tables.first_high =
      table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoContinuations,
            kTwoContinuations, kTwoContinuations, kTwoContinuations, kTooShort | kOverlong2, kTooShort,
            kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  tables.first_low = table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                           kCarry | kTooLarge, kCarry | kLarge, kCarry | kLarge, kCarry | kLarge,
                           kCarry | kLarge, kCarry | kLarge, kCarry | kLarge, kCarry | kLarge,
                           kCarry | kLarge, kCarry | kLarge | kSurrogate, kCarry | kLarge, kCarry | kLarge);
  constexpr std::uint8_t kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
  tables.second_high =
      table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4, kContinuation | kOverlong3 | kTooLarge,
            kContinuation | kSurrogate | kTooLarge, kContinuation | kSurrogate | kTooLarge, kTooShort,
            kTooShort, kTooShort, kTooShort);
  return tables;
}

KALVERO_SSSE3 inline __m128i high_nibbles(__m128i bytes) {
  return _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
}

// The bytes of `input` that break a rule, given the block before it:
// non-zero where one does.
KALVERO_SSSE3 inline __m128i wrong_bytes(const Tables& tables, __m128i input, __m128i before) {
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  __m128i previous1 = _mm_alignr_epi8(input, before, 15);
  __m128i special =
      _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(tables.first_high, high_nibbles(previous1)),
                                  _mm_shuffle_epi8(tables.first_low, _mm_and_si128(previous1, low_nibble))),
                    _mm_shuffle_epi8(tables.second_high, high_nibbles(input)));
  // A continuation may follow a continuation only as a three- or
  // four-byte character's third or fourth byte.
  __m128i previous2 = _mm_alignr_epi8(input, before, 14);
  __m128i previous3 = _mm_alignr_epi8(input, before, 13);
  __m128i third = _mm_subs_epu8(previous2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m128i fourth = _mm_subs_epu8(previous3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m128i may_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(may_continue, special);
}

KALVERO_SSSE3 inline bool all_zero(__m128i bytes) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) == 0xFFFF;
}

KALVERO_SSSE3 inline __m128i load(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}  // namespace

KALVERO_SSSE3 std::size_t utf8_blocks_that_fit(const unsigned char* bytes, std::size_t size) {
  const Tables tables = make_tables();
  // Before the first block a character has ended: as after ASCII.
  __m128i before = _mm_setzero_si128();
  std::size_t offset = 0;
  // Four blocks a group, looked at once.
  for (; offset + 64 <= size; offset += 64) {
    __m128i first = load(bytes + offset), second = load(bytes + offset + 16);
    __m128i third = load(bytes + offset + 32), fourth = load(bytes + offset + 48);
    __m128i wrong =
        _mm_or_si128(_mm_or_si128(wrong_bytes(tables, first, before), wrong_bytes(tables, second, first)),
                     _mm_or_si128(wrong_bytes(tables, third, second), wrong_bytes(tables, fourth, third)));
    if (!all_zero(wrong)) return offset;
    before = fourth;
  }
  for (; offset + 16 <= size; offset += 16) {
    __m128i input = load(bytes + offset);
    if (!all_zero(wrong_bytes(tables, input, before))) return offset;
    before = input;
  }
  return offset;
}

#else

std::size_t utf8_blocks_that_fit(const unsigned char*, std::size_t) { return 0; }

#endif

}  // namespace encoding
