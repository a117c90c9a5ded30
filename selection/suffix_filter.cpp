#include "selection/suffix_filter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define KALVERO_SUFFIX_FILTER_AVX2 1
#endif

namespace selection {

namespace {

constexpr std::size_t kBuckets = 8;
// The widest filter whose tables the 32-byte steps keep in registers.
constexpr std::size_t kMostInRegisters = 6;
// The names whose key length is not the most common one have a bucket of
// their own where they are at most one in 64.
constexpr std::size_t kFewOthers = 64;

// A name's last `width` bytes, the last one highest: names sorted by it lie
// together by their last bytes. The window's k-th byte is at bits 8k.
std::uint64_t reversed_suffix(std::string_view name, std::size_t width) {
  std::uint64_t suffix = 0;
  for (std::size_t k = 0; k < width; ++k)
    suffix = suffix << 8 | static_cast<unsigned char>(name[name.size() - 1 - k]);
  return suffix;
}

// Endings that share a bucket: by each of the four bytes, the low and the
// high nibbles they have there, a bit each.
struct Group {
  std::size_t endings = 0;
  std::uint16_t low[SuffixFilter::kMostFiltered] = {};
  std::uint16_t high[SuffixFilter::kMostFiltered] = {};

  void add(std::uint64_t reversed) {
    for (std::size_t k = 0; k < SuffixFilter::kMostFiltered; ++k) {
      auto byte = static_cast<unsigned>((reversed >> (8 * k)) & 0xFF);
      low[k] = static_cast<std::uint16_t>(low[k] | 1u << (byte & 0x0F));
      high[k] = static_cast<std::uint16_t>(high[k] | 1u << (byte >> 4));
    }
    ++endings;
  }
  void merge(const Group& other) {
    for (std::size_t k = 0; k < SuffixFilter::kMostFiltered; ++k) {
      low[k] = static_cast<std::uint16_t>(low[k] | other.low[k]);
      high[k] = static_cast<std::uint16_t>(high[k] | other.high[k]);
    }
    endings += other.endings;
  }
  // How many endings the group's tables let through.
  double admitted() const {
    double product = 1;
    for (std::size_t k = 0; k < SuffixFilter::kMostFiltered; ++k)
      product *= static_cast<double>(nibbles(low[k]) * nibbles(high[k]));
    return product;
  }
  static unsigned nibbles(std::uint16_t set) {
    unsigned count = 0;
    for (; set != 0; set = static_cast<std::uint16_t>(set & (set - 1))) ++count;
    return count;
  }
};

// Splits the different endings, sorted by their last bytes, into
// `buckets` runs: adjacent runs are merged while there are more, the pair whose
// tables would let through the fewest endings more first, so that a bucket
// holds endings alike and admits few others. Returns each run's length.
std::vector<std::size_t> bucket_runs(const std::vector<std::uint64_t>& endings, std::size_t buckets) {
  // Up to 512 runs of equal length to begin with: the merging is
  // quadratic in them.
  constexpr std::size_t kMostRuns = 512;
  const std::size_t first_runs = std::min(endings.size(), kMostRuns);
  std::vector<Group> runs(first_runs);
  for (std::size_t i = 0; i < endings.size(); ++i) runs[i * first_runs / endings.size()].add(endings[i]);
  // What merging run i with run i + 1 adds, kept up to date as runs merge.
  auto merge_cost = [&runs](std::size_t i) {
    Group merged = runs[i];
    merged.merge(runs[i + 1]);
    return merged.admitted() - runs[i].admitted() - runs[i + 1].admitted();
  };
  std::vector<double> costs;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) costs.push_back(merge_cost(i));
  while (runs.size() > buckets) {
    auto best = static_cast<std::size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    runs[best].merge(runs[best + 1]);
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    costs.erase(costs.begin() + static_cast<std::ptrdiff_t>(best));
    if (best + 1 < runs.size()) costs[best] = merge_cost(best);
    if (best > 0) costs[best - 1] = merge_cost(best - 1);
  }
  std::vector<std::size_t> lengths;
  lengths.reserve(runs.size());
  for (const Group& run : runs) lengths.push_back(run.endings);
  return lengths;
}

}  // namespace

bool SuffixFilter::can_search(NameOf name_of, const Bits& found, Names& names) {
  if (!platform::has_ssse3()) return false;
  names = Names();
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i]) continue;
    std::size_t size = name_of(i).size();
    if (size < kFewestFiltered) return false;
    names.shortest = std::min(names.shortest, size);
    names.longest = std::max(names.longest, size);
    ++names.count;
  }
  return true;
}

SuffixFilter::SuffixFilter(NameOf name_of, const Bits& found, const Names& names, std::size_t width)
    : name_of_(name_of),
      width_(std::min(std::max(width, kFewestFiltered), names.shortest)),
      longest_(names.longest),
      shortest_(names.shortest) {
  const KeySplit split = split_by_key(found, names.count);
  std::vector<std::uint64_t> endings, other_endings;
  index_names(found, names.count, split, endings, other_endings);
  for (std::vector<std::uint64_t>* some : {&endings, &other_endings}) {
    std::sort(some->begin(), some->end());
    some->erase(std::unique(some->begin(), some->end()), some->end());
  }
  const std::vector<unsigned char> bucket_of = fill_masks(endings, other_endings, split);
  fill_keys_of_buckets(found, split, endings, bucket_of);
}

// The length of key that most names have. Where the other names are few
// (the selection file's own name among units' names a few bytes longer),
// their endings have the last bucket to themselves, so that a line that
// ends as most names do is looked at by one key, not by one more for each
// length that a few names have.
SuffixFilter::KeySplit SuffixFilter::split_by_key(const Bits& found, std::size_t count) const {
  std::size_t names_by_key[kLongKey + 1] = {};
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) ++names_by_key[key_of(name_of_(i).size())];
  }
  KeySplit split;
  split.most_keys = static_cast<std::size_t>(
      std::max_element(std::begin(names_by_key), std::end(names_by_key)) - names_by_key);
  const std::size_t others = count - names_by_key[split.most_keys];
  split.others_apart = others != 0 && kFewOthers * others <= count;
  return split;
}

// The names by the hashes of their keys, in the slots and the keys' bits;
// their endings, the last `width_` bytes, in `endings`, or in
// `other_endings` where they are apart.
void SuffixFilter::index_names(const Bits& found, std::size_t count, const KeySplit& split,
                               std::vector<std::uint64_t>& endings,
                               std::vector<std::uint64_t>& other_endings) {
  // Three slots for every two names at least, so that few names share a
  // run of slots.
  std::size_t size = 2;
  while (2 * size < 3 * count) {
    size *= 2;
    ++slot_bits_;
  }
  slots_.assign(size, Slot{0, kEmpty, 0, 0});
  while ((std::size_t{1} << key_bit_count_) < 16 * count) ++key_bit_count_;
  key_bits_.assign((std::size_t{1} << key_bit_count_) / 64, 0);
  endings.reserve(count);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i]) continue;
    std::string_view name = name_of_(i);
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t key = key_of(name.size());
    std::uint64_t hash = key_hash(bytes + name.size() - key, key, name.size() - key);
    const auto bit = static_cast<std::size_t>(hash >> (64 - key_bit_count_));
    key_bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    std::size_t slot = static_cast<std::size_t>(hash >> (64 - slot_bits_));
    while (slots_[slot].name != kEmpty) slot = (slot + 1) & (size - 1);
    slots_[slot] = Slot{check_of(hash), static_cast<std::uint32_t>(i),
                        static_cast<std::uint32_t>(name.size()), head_of(bytes)};
    (split.apart(key) ? other_endings : endings).push_back(reversed_suffix(name, width_));
  }
}

// The different endings, in the order of their last bytes, split into runs
// of endings alike, a bucket each; the endings apart in the last bucket.
// Returns the bucket of each of `endings`.
std::vector<unsigned char> SuffixFilter::fill_masks(const std::vector<std::uint64_t>& endings,
                                                    const std::vector<std::uint64_t>& other_endings,
                                                    const KeySplit& split) {
  auto add_to_bucket = [this](std::uint64_t ending, std::size_t bucket) {
    for (std::size_t k = 0; k < width_; ++k) {
      auto byte = static_cast<unsigned>((ending >> (8 * k)) & 0xFF);
      masks_.low[k][byte & 0x0F] |= static_cast<unsigned char>(1u << bucket);
      masks_.high[k][byte >> 4] |= static_cast<unsigned char>(1u << bucket);
    }
  };
  const std::vector<std::size_t> runs =
      endings.empty() ? std::vector<std::size_t>()
                      : bucket_runs(endings, split.others_apart ? kBuckets - 1 : kBuckets);
  std::vector<unsigned char> bucket_of(endings.size());
  std::size_t ending = 0;
  for (std::size_t bucket = 0; bucket < runs.size(); ++bucket) {
    for (std::size_t end = ending + runs[bucket]; ending < end; ++ending) {
      bucket_of[ending] = static_cast<unsigned char>(bucket);
      add_to_bucket(endings[ending], bucket);
    }
  }
  for (std::uint64_t other : other_endings) add_to_bucket(other, kBuckets - 1);
  return bucket_of;
}

// The lengths of the keys of each bucket's names, then of each set of
// buckets. Each name's bucket is found again by its ending: keeping it from
// the names' first pass would cost eight bytes a name.
void SuffixFilter::fill_keys_of_buckets(const Bits& found, const KeySplit& split,
                                        const std::vector<std::uint64_t>& endings,
                                        const std::vector<unsigned char>& bucket_of) {
  unsigned bucket_keys[kBuckets] = {};
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i]) continue;
    std::string_view name = name_of_(i);
    const std::size_t key = key_of(name.size());
    std::size_t bucket = kBuckets - 1;
    if (!split.apart(key)) {
      const auto at = std::lower_bound(endings.begin(), endings.end(), reversed_suffix(name, width_));
      bucket = bucket_of[static_cast<std::size_t>(at - endings.begin())];
    }
    bucket_keys[bucket] |= 1u << key;
  }
  for (unsigned set = 1; set < 256; ++set) {
    const auto lowest = static_cast<std::size_t>(__builtin_ctz(set));
    keys_of_buckets_[set] = keys_of_buckets_[set & (set - 1)] | bucket_keys[lowest];
  }
}

#if defined(__i386__) || defined(__x86_64__)

namespace {

// The buckets that have the byte of each position of a block at the
// window's byte `kBack` places from its end, moved to the position where
// that window ends: the block before supplies the first kBack.
template <std::size_t kBack>
__attribute__((target("ssse3"))) inline __m128i buckets_at(__m128i low_table, __m128i high_table,
                                                           __m128i lows, __m128i highs, __m128i& before) {
  __m128i buckets = _mm_and_si128(_mm_shuffle_epi8(low_table, lows), _mm_shuffle_epi8(high_table, highs));
  __m128i moved = _mm_alignr_epi8(buckets, before, 16 - kBack);
  before = buckets;
  return moved;
}

// The blocks of sixteen positions, each ending a window of kWidth bytes;
// the tables stay in registers, and each block's bytes are looked up
// once, their buckets then moved into place for each byte of the window.
// The positions that pass are written to `passing` (as offsets from
// `bytes`, which the search keeps below 4 GiB) until it is nearly full.
template <std::size_t kWidth, std::size_t... kBytes>
__attribute__((target("ssse3"))) std::size_t passing_in(const unsigned char (&low_masks)[8][16],
                                                        const unsigned char (&high_masks)[8][16],
                                                        const unsigned char* bytes, std::size_t at,
                                                        std::size_t end, std::uint32_t* passing,
                                                        unsigned char* passing_buckets, std::size_t room,
                                                        std::size_t& count, std::index_sequence<kBytes...>) {
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i low[kWidth] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(low_masks[kBytes]))...};
  const __m128i high[kWidth] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(high_masks[kBytes]))...};
  // The block before the first: its buckets, for the first windows.
  __m128i before[kWidth];
  {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - 16));
    __m128i lows = _mm_and_si128(block, low_nibble);
    __m128i highs = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    for (std::size_t k = 0; k < kWidth; ++k)
      before[k] = _mm_and_si128(_mm_shuffle_epi8(low[k], lows), _mm_shuffle_epi8(high[k], highs));
  }
  for (; at + 16 <= end && count + 16 <= room; at += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i lows = _mm_and_si128(block, low_nibble);
    __m128i highs = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    __m128i buckets = _mm_set1_epi8(static_cast<char>(0xFF));
    ((buckets = _mm_and_si128(
          buckets, buckets_at<kWidth - 1 - kBytes>(low[kBytes], high[kBytes], lows, highs, before[kBytes]))),
     ...);
    auto none = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(buckets, _mm_setzero_si128())));
    if (none == 0xFFFF) continue;
    unsigned char lanes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), buckets);
    for (unsigned pass = ~none & 0xFFFF; pass != 0; pass &= pass - 1) {
      const auto lane = static_cast<std::size_t>(__builtin_ctz(pass));
      passing_buckets[count] = lanes[lane];
      passing[count++] = static_cast<std::uint32_t>(at + lane);
    }
  }
  return at;
}

#if KALVERO_SUFFIX_FILTER_AVX2

// The buckets that have, at each of 32 positions, the byte `back` places
// in front of it: a load from that far back, each 16-byte lane looked up
// in its own copy of the tables.
__attribute__((target("avx2"))) inline __m256i buckets_back(__m256i low_table, __m256i high_table,
                                                            const unsigned char* from) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  __m256i lows = _mm256_and_si256(block, low_nibble);
  __m256i highs = _mm256_and_si256(_mm256_srli_epi16(block, 4), low_nibble);
  return _mm256_and_si256(_mm256_shuffle_epi8(low_table, lows), _mm256_shuffle_epi8(high_table, highs));
}

// As passing_in, 32 positions a step, each byte of the window read by a
// load of its own (`at` is 16 at least, past the window's width).
template <std::size_t kWidth, std::size_t... kBytes>
__attribute__((target("avx2"))) std::size_t passing_in_32(
    const unsigned char (&low_masks)[8][16], const unsigned char (&high_masks)[8][16],
    const unsigned char* bytes, std::size_t at, std::size_t end, std::uint32_t* passing,
    unsigned char* passing_buckets, std::size_t room, std::size_t& count, std::index_sequence<kBytes...>) {
  const __m256i low[kWidth] = {
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low_masks[kBytes])))...};
  const __m256i high[kWidth] = {
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high_masks[kBytes])))...};
  for (; at + 32 <= end && count + 32 <= room; at += 32) {
    __m256i buckets = _mm256_set1_epi8(static_cast<char>(0xFF));
    ((buckets = _mm256_and_si256(
          buckets, buckets_back(low[kBytes], high[kBytes], bytes + at - (kWidth - 1 - kBytes)))),
     ...);
    auto none =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
    if (none == 0xFFFFFFFFu) continue;
    unsigned char lanes[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), buckets);
    for (std::uint32_t pass = ~none; pass != 0; pass &= pass - 1) {
      const auto lane = static_cast<std::size_t>(__builtin_ctz(pass));
      passing_buckets[count] = lanes[lane];
      passing[count++] = static_cast<std::uint32_t>(at + lane);
    }
  }
  return at;
}

#endif

}  // namespace

std::size_t SuffixFilter::passing_blocks(const unsigned char* bytes, std::size_t at, std::size_t end,
                                         std::uint32_t* passing, unsigned char* buckets,
                                         std::size_t& count) const {
  const auto& low = masks_.low;
  const auto& high = masks_.high;
#if KALVERO_SUFFIX_FILTER_AVX2
  // Thirty-two positions a step where the processor has AVX2 and the
  // tables of up to six bytes stay in its sixteen registers (eight bytes'
  // sixteen tables would not: there it gains nothing); the last sixteen,
  // if any, as below.
  if (platform::has_avx2() && width_ <= kMostInRegisters) {
    switch (width_) {
      case 4:
        at = passing_in_32<4>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                              std::make_index_sequence<4>());
        break;
      case 5:
        at = passing_in_32<5>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                              std::make_index_sequence<5>());
        break;
      default:
        at = passing_in_32<6>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                              std::make_index_sequence<6>());
        break;
    }
    if (at + 16 > end || count + 16 > kPassingRoom) return at;
  }
#endif
  switch (width_) {
    case 4:
      return passing_in<4>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                           std::make_index_sequence<4>());
    case 5:
      return passing_in<5>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                           std::make_index_sequence<5>());
    case 6:
      return passing_in<6>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                           std::make_index_sequence<6>());
    case 7:
      return passing_in<7>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                           std::make_index_sequence<7>());
    default:
      return passing_in<8>(low, high, bytes, at, end, passing, buckets, kPassingRoom, count,
                           std::make_index_sequence<8>());
  }
}

#else

// Never built here (can_search() is false): every position passes.
std::size_t SuffixFilter::passing_blocks(const unsigned char*, std::size_t at, std::size_t end,
                                         std::uint32_t* passing, unsigned char* buckets,
                                         std::size_t& count) const {
  for (; at + 16 <= end && count + 16 <= kPassingRoom; at += 16) {
    for (std::size_t k = 0; k < 16; ++k) {
      buckets[count] = 0xFF;
      passing[count++] = static_cast<std::uint32_t>(at + k);
    }
  }
  return at;
}

#endif

}  // namespace selection
