#include "encoding/utf8_blocks.h"

#include <cstdint>

#include "platform/processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#define KALVERO_SSSE3 __attribute__((target("ssse3")))
#endif
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define KALVERO_AVX2 __attribute__((target("avx2")))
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

#if defined(KALVERO_AVX2)

// The same 32 bytes at a time: each 16-byte lane looks up its own copy of
// the tables, and the bytes before a lane's first come from the lane
// before it.
struct WideTables {
  __m256i first_high, first_low, second_high;
};

KALVERO_AVX2 WideTables widen(const Tables& tables) {
  return WideTables{_mm256_broadcastsi128_si256(tables.first_high),
                    _mm256_broadcastsi128_si256(tables.first_low),
                    _mm256_broadcastsi128_si256(tables.second_high)};
}

// The block's bytes moved `back` places later, the bytes of `before` in
// front.
template <int kBack>
KALVERO_AVX2 inline __m256i moved(__m256i input, __m256i before) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(before, input, 0x21), 16 - kBack);
}

KALVERO_AVX2 inline __m256i wide_high_nibbles(__m256i bytes) {
  return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

KALVERO_AVX2 inline __m256i wide_wrong_bytes(const WideTables& tables, __m256i input, __m256i before) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i previous1 = moved<1>(input, before);
  __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(tables.first_high, wide_high_nibbles(previous1)),
                       _mm256_shuffle_epi8(tables.first_low, _mm256_and_si256(previous1, low_nibble))),
      _mm256_shuffle_epi8(tables.second_high, wide_high_nibbles(input)));
  __m256i third = _mm256_subs_epu8(moved<2>(input, before), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m256i fourth =
      _mm256_subs_epu8(moved<3>(input, before), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m256i may_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(may_continue, special);
}

// The groups of two 32-byte blocks that fit, from the start: where they
// stop, a multiple of 64.
KALVERO_AVX2 std::size_t wide_groups_that_fit(const Tables& narrow, const unsigned char* bytes,
                                              std::size_t size) {
  const WideTables tables = widen(narrow);
  __m256i before = _mm256_setzero_si256();
  std::size_t offset = 0;
  for (; offset + 64 <= size; offset += 64) {
    __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + offset));
    __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + offset + 32));
    __m256i wrong =
        _mm256_or_si256(wide_wrong_bytes(tables, first, before), wide_wrong_bytes(tables, second, first));
    if (!_mm256_testz_si256(wrong, wrong)) return offset;
    before = second;
  }
  return offset;
}

#endif

}  // namespace

KALVERO_SSSE3 std::size_t utf8_blocks_that_fit(const unsigned char* bytes, std::size_t size) {
  const Tables tables = make_tables();
  std::size_t offset = 0;
#if defined(KALVERO_AVX2)
  // 64 bytes a step where the processor has AVX2; the group that broke a
  // rule, or the last blocks, as below.
  if (platform::has_avx2()) offset = wide_groups_that_fit(tables, bytes, size);
#endif
  // Before the first block a character has ended: as after ASCII.
  __m128i before = offset == 0 ? _mm_setzero_si128() : load(bytes + offset - 16);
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
