#include "encoding/code_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/utf8_blocks.h"
#include "platform/processor.h"
#include "support/vector_paths.h"

namespace {

using encoding::Utf16Decoder;

// Code page 866's letters stand where DOS put them, and 1251's where
// Windows does: the Russian alphabet in order, Ё and ё apart.
TEST(CodePages, TheTablesPutTheLettersWhereTheCodePagesDo) {
  EXPECT_EQ(encoding::kCp866UpperHalf[0x00], u'А');
  EXPECT_EQ(encoding::kCp866UpperHalf[0x2F], u'п');
  EXPECT_EQ(encoding::kCp866UpperHalf[0x60], u'р');
  EXPECT_EQ(encoding::kCp866UpperHalf[0x70], u'Ё');
  EXPECT_EQ(encoding::kCp866UpperHalf[0x7C], u'№');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x40], u'А');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x7F], u'я');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x28], u'Ё');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x38], u'ё');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x39], u'№');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x08], u'€');
  EXPECT_EQ(encoding::kCp1251UpperHalf[0x18], 0x0098) << "0x98 stands for U+0098, as on Windows";
}

struct Utf8Case {
  const char* what;
  std::string bytes;
  bool well_formed;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsToldFromOtherBytes) { EXPECT_EQ(encoding::is_utf8(GetParam().bytes), GetParam().well_formed); }

INSTANTIATE_TEST_SUITE_P(Bytes, Utf8,
                         testing::Values(Utf8Case{"ASCII", "STANOK-1.UCP", true},
                                         Utf8Case{"Cyrillic", u8"Станок1.ucp", true},
                                         Utf8Case{"CJK and beyond the BMP", u8"数控 \U0001D538", true},
                                         Utf8Case{"code page 1251 bytes", "\xD1\xF2\xE0\xED\xEE\xEA", false},
                                         Utf8Case{"code page 866 bytes", "\x91\xe2\xa0\xad\xae\xaa", false},
                                         Utf8Case{"an overlong slash", "\xC0\xAF", false},
                                         Utf8Case{"an overlong three-byte form", "\xE0\x80\xAF", false},
                                         Utf8Case{"a surrogate", "\xED\xA0\x80", false},
                                         Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", false},
                                         Utf8Case{"a character cut short", "\xD0", false},
                                         Utf8Case{"a lone continuation byte", "\x80", false}));

struct InUtf8Case {
  const char* what;
  std::string bytes;
  bool may_occur;
};

void PrintTo(const InUtf8Case& c, std::ostream* os) { *os << c.what; }

class InUtf8 : public testing::TestWithParam<InUtf8Case> {};

// Bytes that may stand in a UTF-8 text, or only in another: the other
// spellings are looked for only once a text breaks UTF-8.
TEST_P(InUtf8, BytesThatMayStandInAUtf8Text) {
  EXPECT_EQ(encoding::may_occur_in_utf8(GetParam().bytes), GetParam().may_occur);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, InUtf8,
    testing::Values(InUtf8Case{"ASCII", "ABC.UCP", true}, InUtf8Case{"UTF-8", u8"Станок1.ucp", true},
                    InUtf8Case{"beginning inside a character", "\xA1\xD1\x82", true},
                    InUtf8Case{"three bytes into a character",
                               "\x80\x80\x80"
                               "A",
                               true},
                    InUtf8Case{"four continuation bytes", "\x80\x80\x80\x80", false},
                    InUtf8Case{"ending inside a character", "AB\xD0", true},
                    InUtf8Case{"code page 1251", "\xD1\xF2\xE0\xED\xEE\xEA", false},
                    InUtf8Case{"one 1251 letter before ASCII",
                               "\xDF"
                               "1",
                               false},
                    InUtf8Case{"a surrogate's start", "\xED\xA0", false},
                    // Long names are checked eight bytes at a time: a 1251
                    // letter in the first word, the second, and the rest.
                    InUtf8Case{"a 1251 letter among the first eight bytes",
                               "STANOK-\xDF"
                               "12345.UCP",
                               false},
                    InUtf8Case{"a 1251 letter among the next eight bytes", "STANOK-12345\xDF.UCP", false},
                    InUtf8Case{"a 1251 letter after the whole words",
                               "STANOK-12\xDF"
                               "1",
                               false},
                    InUtf8Case{"a 1251 name that is UTF-8 too", "\xD0\xA8", true}));

// The check reads whole words and then the last bytes overlapping them:
// every length around the word sizes, with one byte above ASCII at every
// place.
TEST(Ascii, EveryByteOfEveryLengthIsLookedAt) {
  for (std::size_t size = 0; size <= 24; ++size) {
    std::string name(size, 'A');
    EXPECT_TRUE(encoding::is_ascii(name)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (char high : {'\x80', '\xFF'}) {
        std::string with_high = name;
        with_high[at] = high;
        EXPECT_FALSE(encoding::is_ascii(with_high)) << size << " " << at;
      }
    }
  }
}

TEST(Utf8Check, FindsTheFirstWrongByteAcrossPieces) {
  encoding::Utf8Check check;
  std::string text = std::string(20, 'a') + u8"Ст";
  EXPECT_EQ(check.first_wrong_byte(text + "\xD1"), std::string_view::npos) << "a character begun";
  EXPECT_EQ(check.first_wrong_byte("\x82"
                                   "abc\xD1\xF2"),
            5u)
      << "finished, then 1251's С and т";
  EXPECT_TRUE(check.failed());
  EXPECT_EQ(check.first_wrong_byte("\xFF"), std::string_view::npos) << "done once failed";
  encoding::Utf8Check other;
  EXPECT_EQ(other.first_wrong_byte(std::string(17, 'x') + "\xC0"), 17u) << "past the eight-byte steps";
}

// The UTF-8 checks once with the sixteen-byte blocks, where the processor
// has them, and once with the plain steps alone.
class Utf8Paths : public testing_support::VectorPaths {};

INSTANTIATE_TEST_SUITE_P(Utf8Check, Utf8Paths, testing_support::every_vector_path(),
                         testing_support::vector_path_name);

// In blocks, words or single bytes, the same first wrong byte: texts of
// ASCII, Russian letters, longer characters and broken ones, some long
// enough for many blocks, in pieces of any size, against the check fed
// one byte at a time.
TEST_P(Utf8Paths, BlocksWordsAndSingleBytesAgree) {
  std::mt19937 random(20261214);
  const std::vector<std::string> parts = {"a",        "0,1: ",        u8"С",     u8"т",  u8"ё",
                                          u8"数",     u8"\U0001D538", "\xD1",    "\xF2", "\x80",
                                          "\xC0\x80", "\xED\xA0\x80", "\xF4\x90"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Mostly right texts, so that a wrong byte comes after many blocks.
    std::size_t letters = round % 3 == 0 ? parts.size() : 7;
    int length = static_cast<int>(round % 2 == 0 ? random() % 40 : random() % 400);
    for (int n = length; n > 0; --n) text += parts[random() % (random() % 50 == 0 ? parts.size() : letters)];
    encoding::Utf8Check one_by_one;
    std::size_t expected = std::string::npos;
    for (std::size_t i = 0; i < text.size() && expected == std::string::npos; ++i) {
      if (one_by_one.first_wrong_byte(text.substr(i, 1)) != std::string_view::npos) expected = i;
    }
    encoding::Utf8Check in_pieces;
    std::size_t piece = round % 2 == 0 ? 1 + random() % 24 : 1 + random() % 1200;
    std::size_t got = std::string::npos;
    for (std::size_t at = 0; at < text.size() && got == std::string::npos; at += piece) {
      std::size_t wrong = in_pieces.first_wrong_byte(std::string_view(text).substr(at, piece));
      if (wrong != std::string_view::npos) got = at + wrong;
    }
    ASSERT_EQ(got, expected) << testing::PrintToString(text) << " in pieces of " << piece;
  }
}

struct Cp1251Case {
  const char* what;
  std::string utf8;
  bool exact;
  std::string cp1251;
};

void PrintTo(const Cp1251Case& c, std::ostream* os) { *os << c.what; }

class Cp1251 : public testing::TestWithParam<Cp1251Case> {};

TEST_P(Cp1251, OnlyAnExactSpellingIsGiven) {
  std::string spelled;
  EXPECT_EQ(encoding::cp1251_from_utf8(GetParam().utf8, spelled), GetParam().exact);
  if (GetParam().exact) {
    EXPECT_EQ(spelled, GetParam().cp1251);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, Cp1251,
                         testing::Values(Cp1251Case{"ASCII", "ABC.UCP", true, "ABC.UCP"},
                                         Cp1251Case{"Russian", u8"Станок1.ucp", true,
                                                    "\xD1\xF2\xE0\xED\xEE\xEA"
                                                    "1.ucp"},
                                         Cp1251Case{"Ё, ё and №", u8"Ёё№", true, "\xA8\xB8\xB9"},
                                         Cp1251Case{"Ukrainian", u8"Їжак", true, "\xAF\xE6\xE0\xEA"},
                                         Cp1251Case{"full-width letters have no lookalike", u8"ＡＢＣ.UCP",
                                                    false, ""},
                                         Cp1251Case{"Greek has no question mark", u8"Ω.UCP", false, ""},
                                         Cp1251Case{"CJK", u8"数控.UCP", false, ""},
                                         Cp1251Case{"not UTF-8", "\xD1\xF2", false, ""}));

TEST(Utf16Names, AreExactOrNothing) {
  std::string utf8;
  const char16_t russian[] = u"Станок";
  EXPECT_TRUE(encoding::utf8_from_utf16(russian, 6, utf8));
  EXPECT_EQ(utf8, u8"Станок");
  const char16_t beyond[] = {0xD835, 0xDD38, u'1'};  // U+1D538 and "1"
  EXPECT_TRUE(encoding::utf8_from_utf16(beyond, 3, utf8));
  EXPECT_EQ(utf8, u8"\U0001D5381");
  const char16_t lone_high[] = {u'A', 0xD835, u'B'};
  EXPECT_FALSE(encoding::utf8_from_utf16(lone_high, 3, utf8));
  const char16_t lone_low[] = {u'A', 0xDD38};
  EXPECT_FALSE(encoding::utf8_from_utf16(lone_low, 2, utf8));
  const char16_t high_at_the_end[] = {u'A', 0xD835};
  EXPECT_FALSE(encoding::utf8_from_utf16(high_at_the_end, 2, utf8));
}

// The UTF-8 of a UTF-16 text fed in pieces of `piece` bytes.
std::string decoded(const std::string& bytes, Utf16Decoder::ByteOrder order, std::size_t piece) {
  Utf16Decoder decoder(order);
  std::string utf8;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!decoder.decode(std::string(bytes, at, piece), utf8)) break;
  }
  decoder.finish(utf8);
  return utf8;
}

struct Utf16Case {
  const char* what;
  std::string little_endian;  // the text's bytes, little-endian
  std::string utf8;
};

void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.what; }

std::string swapped(const std::string& bytes) {
  std::string out = bytes;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

class Utf16Text : public testing::TestWithParam<Utf16Case> {};

// Whatever the pieces and the byte order: pairs joined across pieces, a
// lone surrogate and an odd last byte as U+FFFD, the end at a zero.
// With the processor's vector instructions, where it has them, and without.
TEST_P(Utf16Text, GivesTheSameUtf8InPiecesOfAnySize) {
  const Utf16Case& c = GetParam();
  std::string big_endian = swapped(c.little_endian);
  if (c.little_endian.size() % 2 == 1) big_endian.back() = c.little_endian.back();
  for (bool vector : {true, false}) {
    platform::allow_vector_instructions(vector ? platform::Vectors::kWidest : platform::Vectors::kNone);
    for (std::size_t piece = 1; piece <= c.little_endian.size() + 1; ++piece) {
      EXPECT_EQ(decoded(c.little_endian, Utf16Decoder::ByteOrder::kLittleEndian, piece), c.utf8)
          << piece << (vector ? " with vectors" : " plain");
      EXPECT_EQ(decoded(big_endian, Utf16Decoder::ByteOrder::kBigEndian, piece), c.utf8)
          << piece << (vector ? " with vectors" : " plain");
    }
  }
  platform::allow_vector_instructions(platform::Vectors::kWidest);
}

const std::string kReplacement = "\xEF\xBF\xBD";

// The little-endian bytes of `units`.
std::string little_endian(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Utf16Text,
    testing::Values(
        // Long enough for the decoder's runs of short units, with the
        // edges of each length in every place of a run.
        Utf16Case{"the edges of each length, in a run",
                  little_endian(u"A\u007F\u0080\u07FF\u0800\u0FFF\u0411"
                                u"1\uFFFFz\u0080\u07FF\u0800"),
                  u8"A\u007F\u0080\u07FF\u0800\u0FFF\u0411"
                  u8"1\uFFFFz\u0080\u07FF\u0800"},
        Utf16Case{"the edges of the short units, two blocks of eight",
                  little_endian(u"\u0001\u007F\u0080\u07FF\u0411"
                                u"1z\u0430\u07FF\u0080\u007F\u0001"
                                u"ABC\u0444"),
                  u8"\u0001\u007F\u0080\u07FF\u0411"
                  u8"1z\u0430\u07FF\u0080\u007F\u0001"
                  u8"ABC\u0444"},
        Utf16Case{"units short in either byte order",
                  little_endian(u"\u0101\u0102\u0201\u0302\u0403\u0504\u0605\u0706"),
                  u8"\u0101\u0102\u0201\u0302\u0403\u0504\u0605\u0706"},
        Utf16Case{"U+0800 last in a block of eight", little_endian(u"ABCDEFG\u0800HIJKLMNOP"),
                  u8"ABCDEFG\u0800HIJKLMNOP"},
        Utf16Case{"a zero fourth in a run", little_endian(std::u16string(u"ABC\0DEFGH", 9)), "ABC"},
        Utf16Case{"a zero eighth in a run", little_endian(std::u16string(u"AB\u0411DEFG\0H", 9)),
                  u8"AB\u0411DEFG"},
        Utf16Case{"a lone high surrogate before a run",
                  little_endian(u"A\xD835"
                                u"BCDEFGHI"),
                  "A" + kReplacement + "BCDEFGHI"},
        Utf16Case{"a surrogate pair after a run", little_endian(u"ABCD\u0411FGH\U0001D538"),
                  u8"ABCD\u0411FGH\U0001D538"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Text,
    testing::Values(
        Utf16Case{"ASCII",
                  std::string("0\0,\0"
                              "1\0",
                              6),
                  "0,1"},
        Utf16Case{"Cyrillic", std::string("\x21\x04\x42\x04", 4), u8"Ст"},
        Utf16Case{"a surrogate pair",
                  std::string("A\0\x35\xD8\x38\xDD"
                              "B\0",
                              8),
                  u8"A\U0001D538B"},
        Utf16Case{"a lone high surrogate",
                  std::string("A\0\x35\xD8"
                              "B\0",
                              6),
                  "A" + kReplacement + "B"},
        Utf16Case{"a lone low surrogate", std::string("A\0\x38\xDD", 4), "A" + kReplacement},
        Utf16Case{"a high surrogate at the end", std::string("A\0\x35\xD8", 4), "A" + kReplacement},
        Utf16Case{"two high surrogates", std::string("\x35\xD8\x35\xD8\x38\xDD", 6),
                  kReplacement + u8"\U0001D538"},
        Utf16Case{"an odd last byte", std::string("A\0B", 3), "A" + kReplacement},
        Utf16Case{"a zero character part-way", std::string("A\0\0\0B\0", 6), "A"},
        Utf16Case{"a zero after a high surrogate", std::string("A\0\x35\xD8\0\0B\0", 8), "A" + kReplacement},
        Utf16Case{"a zero byte is not a zero character", std::string("\0A", 2), u8"\u4100"}));

TEST(Utf16Mark, NamesTheByteOrderOrNone) {
  Utf16Decoder::ByteOrder order = Utf16Decoder::ByteOrder::kBigEndian;
  EXPECT_TRUE(
      Utf16Decoder::byte_order_mark("\xFF\xFE"
                                    "A",
                                    order));
  EXPECT_EQ(order, Utf16Decoder::ByteOrder::kLittleEndian);
  EXPECT_TRUE(Utf16Decoder::byte_order_mark("\xFE\xFF", order));
  EXPECT_EQ(order, Utf16Decoder::ByteOrder::kBigEndian);
  EXPECT_FALSE(Utf16Decoder::byte_order_mark("\xEF\xBB\xBF", order))
      << "UTF-8's mark is bytes like any other";
  EXPECT_FALSE(Utf16Decoder::byte_order_mark("\xFF", order));
  EXPECT_FALSE(Utf16Decoder::byte_order_mark("0,", order));
}

}  // namespace

namespace {

// Well-formed UTF-8 as the Unicode Standard's table of well-formed byte
// sequences (3-7) gives it, written apart from the program's own checks:
// the length of the well-formed prefix of `bytes`.
std::size_t well_formed_prefix(const std::string& bytes) {
  std::size_t at = 0;
  auto byte = [&bytes](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  while (at < bytes.size()) {
    unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead <= 0x7F) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      return at;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if (at + i >= bytes.size()) return at;
      unsigned next = byte(at + i);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return at;
    }
    at += length;
  }
  return at;
}

}  // namespace

// The checks against the independent table, on texts made of the bytes
// where the rules are sharpest (E0 and F4 with their neighbours, C0 and C1,
// lone continuations), fed whole and in small pieces, long enough for the
// eight-byte steps, and, as often, in pieces for the sixteen-byte blocks,
// each sharp byte coming rarely so that it comes after several blocks.
TEST_P(Utf8Paths, AgreesWithTheStandardsTableOnTheSharpestBytes) {
  std::mt19937 random(20261213);
  const unsigned char sharp[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const std::vector<std::string> whole = {"abcdefgh", u8"Станок", u8"\u0080",     u8"\u07FF",
                                          u8"\u0800", u8"\uFFFF", u8"\U00010000", u8"\U0010FFFF"};
  // Whole characters but for the one rule each breaks: overlong after E0
  // and F0, a surrogate, past U+10FFFF, a C0 or C1 lead.
  const std::vector<std::string> almost = {"\xE0\x9F\xBF",     "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80", "\xC1\xBF",         "\xC0\x80"};
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const bool in_blocks = round % 2 == 1;
    const unsigned kinds = in_blocks ? 200 : 8;
    for (int n = static_cast<int>(in_blocks ? random() % 160 : random() % 48); n > 0; --n) {
      switch (random() % kinds) {
        case 0:
        case 1:
          text += static_cast<char>(sharp[random() % sizeof sharp]);
          break;
        case 2:
          text += almost[random() % almost.size()];
          break;
        default:
          text += whole[random() % whole.size()];
      }
    }
    std::size_t prefix = well_formed_prefix(text);
    bool well_formed = prefix == text.size();
    ASSERT_EQ(encoding::is_utf8(text), well_formed) << testing::PrintToString(text);
    // The check fed in pieces names the first byte no UTF-8 text can hold
    // there; a text that ends inside a character is no fault of its bytes.
    encoding::Utf8Check check;
    std::size_t piece = in_blocks ? 64 + random() % 600 : 1 + random() % 11;
    std::size_t wrong = std::string::npos;
    for (std::size_t at = 0; at < text.size() && wrong == std::string::npos; at += piece) {
      std::size_t found = check.first_wrong_byte(std::string_view(text).substr(at, piece));
      if (found != std::string_view::npos) wrong = at + found;
    }
    if (well_formed) {
      ASSERT_EQ(wrong, std::string::npos) << testing::PrintToString(text);
    } else if (wrong != std::string::npos) {
      ASSERT_GE(wrong, prefix) << testing::PrintToString(text);
      ASSERT_LE(wrong, prefix + 3) << testing::PrintToString(text);
      ASSERT_FALSE(encoding::is_utf8(text.substr(0, wrong + 1))) << testing::PrintToString(text);
    } else {
      // Only a character cut short at the text's end goes unnoticed.
      ASSERT_GT(text.size() - prefix, 0u);
      ASSERT_LE(text.size() - prefix, 3u) << testing::PrintToString(text);
    }
  }
}

// The sixteen-byte blocks alone: every block before the first wrong byte
// passes, and the group of four that holds it does not. Texts of whole
// characters with one broken one at any place, or none.
TEST(Utf8Blocks, PassUpToTheGroupThatHoldsTheFirstWrongByte) {
  if (!platform::has_ssse3()) GTEST_SKIP() << "this processor has no SSSE3";
  std::mt19937 random(20261215);
  const std::vector<std::string> whole = {"a",        "0,1: ",    u8"Станок", u8"\u0080",     u8"\u07FF",
                                          u8"\u0800", u8"\uFFFF", u8"\u0400", u8"\U00010000", u8"\U0010FFFF"};
  const std::vector<std::string> broken = {
      "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC1\xBF",         "\xC0\x80",
      "\x80",         "\xBF\xBF",         "\xD1",         "\xE1\x80",         "\xF5\x80\x80\x80", "\xFF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::size_t length = 64 + random() % 1000;
    std::size_t broken_at = round % 4 == 0 ? std::string::npos : random() % length;
    while (text.size() < length) {
      text += text.size() >= broken_at ? broken[random() % broken.size()] : whole[random() % whole.size()];
      if (text.size() >= broken_at) broken_at = std::string::npos;
    }
    platform::allow_vector_instructions(platform::Vectors::kNone);
    encoding::Utf8Check plain;
    std::size_t wrong = plain.first_wrong_byte(text);
    platform::allow_vector_instructions(platform::Vectors::kWidest);
    const std::size_t whole_blocks = text.size() / 16 * 16;
    std::size_t fit =
        encoding::utf8_blocks_that_fit(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (wrong == std::string_view::npos || wrong >= whole_blocks) {
      ASSERT_EQ(fit, whole_blocks) << testing::PrintToString(text);
    } else {
      ASSERT_LE(fit, wrong) << testing::PrintToString(text);
      ASSERT_LT(wrong, fit + 64) << testing::PrintToString(text);
    }
  }
}

// A character cut short at the very end of its buffer: no byte past it is
// read (a sanitized build catches a read past the buffer).
TEST(Utf8Bounds, ACutCharacterIsToldWithoutReadingPastIt) {
  for (const char* cut : {"\xD0", "\xE0\xA0", "\xF0\x90\x80"}) {
    std::size_t size = std::char_traits<char>::length(cut);
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), cut, size);
    EXPECT_FALSE(encoding::is_utf8(std::string_view(exact.get(), size)));
  }
}

// Every byte 0x80 to 0xFF of code page 1251 that stands for a character
// gives that character's spelling back: the lookup covers the whole half.
TEST(Cp1251Table, EveryByteOfTheUpperHalfComesBackThroughItsCharacter) {
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    char16_t code = encoding::kCp1251UpperHalf[byte - 0x80];
    ASSERT_NE(code, 0) << std::hex << byte;
    std::string utf8;
    encoding::append_utf8(code, utf8);
    std::string back;
    ASSERT_TRUE(encoding::cp1251_from_utf8(utf8, back)) << std::hex << byte;
    EXPECT_EQ(back, std::string(1, static_cast<char>(byte))) << std::hex << byte;
  }
}

// The edges of UTF-8's lengths, from UTF-16: U+0080 takes two bytes, U+0800
// three, U+FFFF three, U+10000 four.
TEST(Utf16Names, TheEdgesOfEachLength) {
  struct Edge {
    char16_t units[3];
    std::size_t count;
    const char* utf8;
  };
  const Edge edges[] = {{{0x007F}, 1, "\x7F"},
                        {{0x0080}, 1, "\xC2\x80"},
                        {{0x07FF}, 1, "\xDF\xBF"},
                        {{0x0800}, 1, "\xE0\xA0\x80"},
                        {{0xFFFF}, 1, "\xEF\xBF\xBF"},
                        {{0xD800, 0xDC00}, 2, "\xF0\x90\x80\x80"},
                        {{0xDBFF, 0xDFFF}, 2, "\xF4\x8F\xBF\xBF"}};
  for (const Edge& edge : edges) {
    std::string utf8;
    ASSERT_TRUE(encoding::utf8_from_utf16(edge.units, edge.count, utf8));
    EXPECT_EQ(utf8, edge.utf8) << std::hex << static_cast<unsigned>(edge.units[0]);
  }
}
