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
      if (kUpperHalf[byte] == code) return static_cast<char>(0x80 + byte);
    }
    throw "a character outside code page 866";  // a build error
  }

  // The characters of bytes 0x80 to 0xFF.
  static constexpr unsigned kUpperHalf[128] = {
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
