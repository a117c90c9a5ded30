// The encodings Kalvero meets, and the conversions between them: code page
// 866 (the console), Windows-1251 (the ANSI code page of the Russian
// Windows PCs on which shops write Sorvane.cfg), UTF-8 and UTF-16. Every
// conversion is exact: a character that the target lacks makes it fail,
// and nothing is replaced by a lookalike or a "?".
#ifndef KALVERO_ENCODING_CODE_PAGES_H
#define KALVERO_ENCODING_CODE_PAGES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace encoding {

// The characters of the bytes 0x80 to 0xFF of code page 866.
inline constexpr char16_t kCp866UpperHalf[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0x80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0x88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0x90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0x98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xA0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xE0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xE8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // 0xF8
};

// The characters of the bytes 0x80 to 0xFF of Windows-1251. 0x98 stands
// for no letter; Windows maps it to U+0098, and so does Kalvero, so that a
// name holding that character has the same spelling on both platforms.
inline constexpr char16_t kCp1251UpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// Unicode's replacement character, for what cannot be read as a character.
inline constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-8 of `code`, a Unicode scalar value, at `out`, and moves
// `out` past it (four bytes at most).
void put_utf8(char32_t code, char*& out);
// Appends the UTF-8 of `code`.
void append_utf8(char32_t code, std::string& out);

// Whether `bytes` is well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF.
bool is_utf8(std::string_view bytes);

// Whether every byte of `bytes` is ASCII; eight at a time, as it is asked of
// every name of a listing.
bool is_ascii(std::string_view bytes);

// Whether `bytes` may stand somewhere in a well-formed UTF-8 text: they may
// begin inside a character and end inside one, but break no rule between.
bool may_occur_in_utf8(std::string_view bytes);

// Tells where a text that arrives in pieces stops being well-formed UTF-8
// (or the beginning of it, where it ends inside a character).
class Utf8Check {
 public:
  // The offset in `piece` of the first byte that no well-formed UTF-8 text
  // can hold after what came before; std::string_view::npos where there is
  // none. Once one is found, the text is not UTF-8 and the check is done.
  std::size_t first_wrong_byte(std::string_view piece);
  bool failed() const { return failed_; }

 private:
  // Whether `byte` may come next; steps past it.
  bool take(unsigned char byte);
  bool check_plainly(const unsigned char* bytes, std::size_t& at, std::size_t until);

  unsigned needed_ = 0;  // continuation bytes still wanted
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
  bool failed_ = false;
};

// The Windows-1251 spelling of a UTF-8 text. False when the text is not
// UTF-8 or holds a character that Windows-1251 lacks.
bool cp1251_from_utf8(std::string_view utf8, std::string& cp1251);

// A name in UTF-8 as a console message in code page 866 shows it: every
// character the code page has, and "?" for any other, for a control
// character and for bytes that are not UTF-8. For messages only: never
// exact.
std::string cp866_shown(std::string_view utf8);

// The UTF-8 spelling of `count` UTF-16 code units (char16_t, or the
// wchar_t of Windows). False when one is a surrogate without its pair.
template <typename Unit>
bool utf8_from_utf16(const Unit* units, std::size_t count, std::string& utf8);

// A UTF-16 text as it arrives in pieces of any size, turned into UTF-8. A
// surrogate pair split between two pieces is joined; a surrogate without
// its pair, or an odd byte at the end, becomes U+FFFD. The text ends at its
// first zero character.
class Utf16Decoder {
 public:
  enum class ByteOrder { kLittleEndian, kBigEndian };

  // The byte order that a UTF-16 byte-order mark at the start of `start`
  // names (FF FE little-endian, FE FF big-endian). False without one.
  static bool byte_order_mark(std::string_view start, ByteOrder& order);

  explicit Utf16Decoder(ByteOrder order) : order_(order) {}

  // Appends the UTF-8 of the next piece. Returns false once the text has
  // ended at a zero character: nothing from there on is appended, now or
  // later.
  bool decode(std::string_view bytes, std::string& utf8);
  // The text's end: what is left of a character becomes U+FFFD.
  void finish(std::string& utf8);
  bool ended() const { return ended_; }

 private:
  void take(char16_t unit, char*& out);

  ByteOrder order_;
  bool ended_ = false;
  bool has_odd_byte_ = false;
  unsigned char odd_byte_ = 0;
  char16_t high_surrogate_ = 0;  // 0: none waits for its pair
};

template <typename Unit>
bool utf8_from_utf16(const Unit* units, std::size_t count, std::string& utf8) {
  static_assert(sizeof(Unit) == 2, "UTF-16 code units");
  utf8.clear();
  for (std::size_t i = 0; i < count; ++i) {
    char32_t unit = static_cast<char16_t>(units[i]);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = i + 1 < count ? static_cast<char16_t>(units[i + 1]) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    append_utf8(unit, utf8);
  }
  return true;
}

}  // namespace encoding

#endif  // KALVERO_ENCODING_CODE_PAGES_H
