#include "encoding/code_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "encoding/utf16_blocks.h"
#include "encoding/utf8_blocks.h"
#include "platform/processor.h"

namespace encoding {

namespace {

// The next character of the UTF-8 text at `at`, stepping past it; false
// where the bytes there are not a well-formed character.
bool next_character(std::string_view bytes, std::size_t& at, char32_t& code) {
  unsigned lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  }
  std::size_t length = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    smallest = 0x10000;
  } else {
    return false;
  }
  if (bytes.size() - at < length) return false;
  code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned trail = static_cast<unsigned char>(bytes[at + i]);
    if ((trail & 0xC0) != 0x80) return false;
    code = code << 6 | (trail & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  at += length;
  return true;
}

// The Windows-1251 byte of a character above ASCII; 0 where it has none.
unsigned char cp1251_byte(char32_t code) {
  // The Russian alphabet but Ё and ё lies in order from 0xC0.
  if (code >= 0x0410 && code <= 0x044F) return static_cast<unsigned char>(0xC0 + (code - 0x0410));
  for (unsigned byte = 0; byte < 0x40; ++byte) {
    if (kCp1251UpperHalf[byte] != 0 && kCp1251UpperHalf[byte] == code) {
      return static_cast<unsigned char>(0x80 + byte);
    }
  }
  return 0;
}

}  // namespace

void put_utf8(char32_t code, char*& out) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
}

void append_utf8(char32_t code, std::string& out) {
  char bytes[4];
  char* end = bytes;
  put_utf8(code, end);
  out.append(bytes, static_cast<std::size_t>(end - bytes));
}

bool is_utf8(std::string_view bytes) {
  char32_t code = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    if (!next_character(bytes, at, code)) return false;
  }
  return true;
}

// Whole words, then the last bytes as one word that overlaps the words
// before: a name costs a few loads, not a step a byte.
bool is_ascii(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::uint64_t high = 0;
  if (size >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    for (std::size_t i = 0; i + sizeof word < size; i += sizeof word) {
      std::memcpy(&word, data + i, sizeof word);
      high |= word;
    }
    std::memcpy(&word, data + size - sizeof word, sizeof word);
    high |= word;
  } else if (size >= sizeof(std::uint32_t)) {
    std::uint32_t first, last;
    std::memcpy(&first, data, sizeof first);
    std::memcpy(&last, data + size - sizeof last, sizeof last);
    high = first | last;
  } else {
    for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(data[i]);
  }
  return (high & 0x8080808080808080ull) == 0;
}

bool may_occur_in_utf8(std::string_view bytes) {
  // Most names are ASCII.
  if (is_ascii(bytes)) return true;
  // Up to three bytes may end a character begun before (after F1, any
  // three may follow).
  std::size_t at = 0;
  while (at < bytes.size() && at < 3 && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
  Utf8Check check;
  return check.first_wrong_byte(bytes.substr(at)) == std::string_view::npos;
}

bool Utf8Check::take(unsigned char byte) {
  if (needed_ > 0) {
    if (byte < lowest_ || byte > highest_) return false;
    --needed_;
    lowest_ = 0x80;
    highest_ = 0xBF;
    return true;
  }
  if (byte < 0x80) return true;
  // The lead byte; the range of the byte after it rules out overlong
  // forms, surrogates and what lies past U+10FFFF.
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;
    if (byte == 0xED) highest_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;
  } else {
    return false;
  }
  return true;
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// 0x80 in each byte of `word` that equals 0, and 0 in every other byte.
std::uint64_t zero_bytes(std::uint64_t word) { return ~(((word & kLowBits) + kLowBits) | word | kLowBits); }

// 0x80 in each byte of `word` whose bits under `mask` are `bits`.
std::uint64_t bytes_with(std::uint64_t word, std::uint8_t mask, std::uint8_t bits) {
  constexpr std::uint64_t kEvery = 0x0101010101010101ull;
  return zero_bytes((word & (kEvery * mask)) ^ (kEvery * bits));
}

}  // namespace

namespace {

// Where the character that holds the byte before `end` begins, if the
// bytes from `begin` on are UTF-8 but may end inside a character: there,
// or at `end` where a character ends before it.
std::size_t character_start(const unsigned char* bytes, std::size_t begin, std::size_t end) {
  for (std::size_t back = 1; back <= 3 && back <= end - begin; ++back) {
    unsigned char byte = bytes[end - back];
    if ((byte & 0xC0) == 0x80) continue;  // a continuation: further back
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? end - back : end;
  }
  return end;
}

// The sixteen-byte check pays where at least this much is left.
constexpr std::size_t kVectorRun = 64;
// The eight-unit step of UTF-16 takes whole blocks of 16 bytes.
constexpr std::size_t kVectorUnitsRun = 16;

}  // namespace

// Sixteen bytes at a time where the processor can (utf8_blocks.h); where
// it cannot, eight bytes at a time where they hold only ASCII and two-byte
// characters (the Russian letters), the text of a shop. Byte by byte
// elsewhere, and where the bytes of a block do not fit together, so that
// the first wrong byte is told exactly.
std::size_t Utf8Check::first_wrong_byte(std::string_view piece) {
  if (failed_) return std::string_view::npos;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  const bool vector = platform::has_ssse3();
  for (std::size_t at = 0; at < size;) {
    std::size_t until = size;
    if (vector && needed_ == 0 && size - at >= kVectorRun) {
      // The blocks that fit are right but for a character they cut off;
      // the bytes from its start to past the group that broke a rule
      // are checked one by one.
      std::size_t fit = at + utf8_blocks_that_fit(bytes + at, size - at);
      until = std::min(size, fit + kVectorRun);
      at = character_start(bytes, at, fit);
    } else if (vector && needed_ != 0) {
      until = std::min(size, at + 1);  // the character's rest, then the blocks again
    }
    if (!check_plainly(bytes, at, until)) {
      failed_ = true;
      return at;
    }
  }
  return std::string_view::npos;
}

// Checks from `at` to `until` and leaves `at` there, or at the first wrong
// byte, with false.
bool Utf8Check::check_plainly(const unsigned char* bytes, std::size_t& at, std::size_t until) {
  while (at < until) {
    bool plain = needed_ == 0 || (needed_ == 1 && lowest_ == 0x80 && highest_ == 0xBF);
    if (plain && at + 8 <= until) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + at, 8);
      if (needed_ == 0 && (word & kHighBits) == 0) {
        at += 8;
        continue;
      }
      // Bytes are in memory order, the first one lowest (little-endian).
      std::uint64_t leads = bytes_with(word, 0xE0, 0xC0);
      std::uint64_t continuations = bytes_with(word, 0xC0, 0x80);
      std::uint64_t overlong = leads & bytes_with(word, 0x1E, 0x00);  // C0 and C1
      std::uint64_t others = word & kHighBits & ~leads & ~continuations;
      std::uint64_t wanted = leads << 8 | (needed_ == 1 ? 0x80u : 0u);
      if (others == 0 && overlong == 0 && continuations == wanted) {
        needed_ = (leads >> 56) != 0 ? 1 : 0;
        at += 8;
        continue;
      }
    }
    if (!take(bytes[at])) return false;
    ++at;
  }
  return true;
}

std::string cp866_shown(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  char32_t code = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    if (!next_character(utf8, at, code)) {
      shown += '?';
      ++at;
      continue;
    }
    if (code >= 0x20 && code < 0x7F) {
      shown += static_cast<char>(code);
      continue;
    }
    char byte = '?';
    for (unsigned i = 0; i < 128; ++i) {
      if (kCp866UpperHalf[i] == code) byte = static_cast<char>(0x80 + i);
    }
    shown += byte;
  }
  return shown;
}

bool cp1251_from_utf8(std::string_view utf8, std::string& cp1251) {
  cp1251.clear();
  char32_t code = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    if (!next_character(utf8, at, code)) return false;
    if (code < 0x80) {
      cp1251 += static_cast<char>(code);
      continue;
    }
    unsigned char byte = cp1251_byte(code);
    if (byte == 0) return false;
    cp1251 += static_cast<char>(byte);
  }
  return true;
}

bool Utf16Decoder::byte_order_mark(std::string_view start, ByteOrder& order) {
  if (start.size() < 2) return false;
  auto first = static_cast<unsigned char>(start[0]);
  auto second = static_cast<unsigned char>(start[1]);
  if (first == 0xFF && second == 0xFE) {
    order = ByteOrder::kLittleEndian;
    return true;
  }
  if (first == 0xFE && second == 0xFF) {
    order = ByteOrder::kBigEndian;
    return true;
  }
  return false;
}

bool Utf16Decoder::decode(std::string_view bytes, std::string& utf8) {
  if (ended_ || bytes.empty()) return !ended_;
  // A code unit gives at most three bytes of UTF-8 (a pair four for two),
  // a surrogate left from the last piece three more.
  const std::size_t before = utf8.size();
  utf8.resize(before + (bytes.size() / 2 + 1) * 3 + 3);
  char* out = &utf8[before];
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const bool little = order_ == ByteOrder::kLittleEndian;
  auto unit_of = [little](unsigned first, unsigned second) {
    return static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
  };
  std::size_t at = 0;
  if (has_odd_byte_) {
    has_odd_byte_ = false;
    take(unit_of(odd_byte_, in[0]), out);
    at = 1;
  }
  // Most of a shop's text is ASCII or Russian, letters and digits mixed
  // so that a branch on each unit's length is mispredicted at every
  // change: four units at a time, below U+0800 and none of them zero, are
  // written without one.
  auto put_short = [&out](unsigned unit) {
    const bool two = unit >= 0x80;
    out[0] = static_cast<char>(two ? 0xC0 | unit >> 6 : unit);
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
    out += two ? 2 : 1;
  };
  const bool vector = platform::has_ssse3();
  for (; at + 1 < size && !ended_; at += 2) {
    if (vector && high_surrogate_ == 0 && size - at >= kVectorUnitsRun) {
      std::size_t written = 0;
      at += utf16_short_blocks(in + at, size - at, little, out, written);
      out += written;
      if (at + 1 >= size) break;
    }
    while (high_surrogate_ == 0 && at + 8 <= size) {
      const unsigned a = unit_of(in[at], in[at + 1]), b = unit_of(in[at + 2], in[at + 3]);
      const unsigned c = unit_of(in[at + 4], in[at + 5]), d = unit_of(in[at + 6], in[at + 7]);
      if ((a | b | c | d) >= 0x800 || a == 0 || b == 0 || c == 0 || d == 0) break;
      put_short(a);
      put_short(b);
      put_short(c);
      put_short(d);
      at += 8;
    }
    if (at + 1 >= size) break;
    const unsigned unit = unit_of(in[at], in[at + 1]);
    // The rest of the short units here at once; surrogates and the zero
    // character go by the whole rule.
    if (high_surrogate_ == 0) {
      if (unit - 1u < 0x7Fu) {
        *out++ = static_cast<char>(unit);
        continue;
      }
      if (unit >= 0x80 && unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        continue;
      }
    }
    take(static_cast<char16_t>(unit), out);
  }
  if (!ended_ && at < size) {
    has_odd_byte_ = true;
    odd_byte_ = in[at];
  }
  utf8.resize(static_cast<std::size_t>(out - utf8.data()));
  return !ended_;
}

void Utf16Decoder::take(char16_t unit, char*& out) {
  if (high_surrogate_ != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      put_utf8(0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (unit - 0xDC00u), out);
      high_surrogate_ = 0;
      return;
    }
    put_utf8(kReplacement, out);
    high_surrogate_ = 0;
  }
  if (unit == 0) {
    ended_ = true;
  } else if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    put_utf8(kReplacement, out);
  } else {
    put_utf8(unit, out);
  }
}

void Utf16Decoder::finish(std::string& utf8) {
  if (ended_) return;
  if (high_surrogate_ != 0) append_utf8(kReplacement, utf8);
  // An odd byte at the very end is half a character.
  if (has_odd_byte_) append_utf8(kReplacement, utf8);
  high_surrogate_ = 0;
  has_odd_byte_ = false;
  ended_ = true;
}

}  // namespace encoding
