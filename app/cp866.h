// Console texts written in the source as UTF-8 and turned into code page 866
// bytes by the compiler: the readable text is the source, and a character
// that code page 866 lacks stops the build instead of printing "?".
#ifndef KALVERO_APP_CP866_H
#define KALVERO_APP_CP866_H

#include <cstddef>
#include <string_view>

namespace app {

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
  // ASCII stays as it is; А–Я, а–я, Ё and ё take their OEM places.
  static constexpr char next_byte(const char (&utf8)[N], std::size_t& in) {
    unsigned lead = static_cast<unsigned char>(utf8[in]);
    if (lead < 0x80) {
      ++in;
      return static_cast<char>(lead);
    }
    if ((lead & 0xE0) != 0xC0 || in + 2 >= N) throw "not a Russian letter or ASCII";  // a build error
    unsigned trail = static_cast<unsigned char>(utf8[in + 1]);
    if ((trail & 0xC0) != 0x80) throw "malformed UTF-8";  // a build error
    in += 2;
    unsigned code = (lead & 0x1F) << 6 | (trail & 0x3F);
    if (code >= 0x410 && code <= 0x43F) return static_cast<char>(code - 0x410 + 0x80);  // А–п
    if (code >= 0x440 && code <= 0x44F) return static_cast<char>(code - 0x440 + 0xE0);  // р–я
    if (code == 0x401) return static_cast<char>(0xF0);                                  // Ё
    if (code == 0x451) return static_cast<char>(0xF1);                                  // ё
    throw "a character outside code page 866";                                          // a build error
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

}  // namespace app

#endif  // KALVERO_APP_CP866_H
