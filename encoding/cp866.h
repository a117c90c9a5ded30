// Console texts written in the source as UTF-8 and turned into code page 866
// bytes by the compiler: the readable text is the source, and a character
// that code page 866 lacks stops the build instead of printing "?".
#ifndef KALVERO_ENCODING_CP866_H
#define KALVERO_ENCODING_CP866_H

#include <cstddef>
#include <string_view>

#include "encoding/code_pages.h"

namespace encoding {

// A converted text: its code-page-866 bytes, at most N of them.
template <std::size_t N>
class Cp866Text {
 public:
  constexpr explicit Cp866Text(const char (&utf8)[N]) {
    std::size_t in = 0;
    while (in + 1 < N) bytes_[size_++] = next_byte(utf8, in);
  }
  constexpr std::string_view view() const { return std::string_view(bytes_, size_); }

 private:
  // The code-page-866 byte of the UTF-8 character at `in`, stepping past it.
  // ASCII stays as it is; every other character of the code page (Russian
  // and Ukrainian letters, box drawing, "°", "№" and the rest) takes its
  // OEM place.
  static constexpr char next_byte(const char (&utf8)[N], std::size_t& in) {
    unsigned lead = static_cast<unsigned char>(utf8[in]);
    if (lead < 0x80) {
      ++in;
      return static_cast<char>(lead);
    }
    std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || in + length >= N) throw "not UTF-8 of code page 866";  // a build error
    unsigned code = lead & (length == 2 ? 0x1Fu : 0x0Fu);
    for (std::size_t i = 1; i < length; ++i) {
      unsigned trail = static_cast<unsigned char>(utf8[in + i]);
      if ((trail & 0xC0) != 0x80) throw "malformed UTF-8";  // a build error
      code = code << 6 | (trail & 0x3F);
    }
    in += length;
    for (unsigned byte = 0; byte < 128; ++byte) {
      if (kCp866UpperHalf[byte] == code) return static_cast<char>(0x80 + byte);
    }
    throw "a character outside code page 866";  // a build error
  }

  char bytes_[N] = {};
  std::size_t size_ = 0;
};

// The code-page-866 bytes of a UTF-8 literal; use it to initialise a
// constexpr variable, so that the conversion happens at compile time.
template <std::size_t N>
constexpr Cp866Text<N> cp866(const char (&utf8)[N]) {
  return Cp866Text<N>(utf8);
}

}  // namespace encoding

#endif  // KALVERO_ENCODING_CP866_H
