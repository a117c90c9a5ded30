/*
 * Turns UTF-8 into UTF-16 bytes in the chosen byte order, after the mark. Each sequence's length
 * comes from its lead byte, and each continuation byte adds six bits; code points above U+FFFF are
 * split into a surrogate pair.
 */
#include "support/utf16.h"

namespace testing_support {

std::string utf16_with_mark(std::string_view utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  auto put = [&](unsigned unit) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += little_endian ? low : high;
    out += little_endian ? high : low;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F (five bits) for two-byte
    // sequences, 0x0F for three and 0x07 for four.
    unsigned code = length == 1 ? byte : byte & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += length;
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  return out;
}

}  // namespace testing_support
