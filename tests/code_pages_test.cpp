#include "encoding/code_pages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Bytes, InUtf8,
                         testing::Values(InUtf8Case{"ASCII", "ABC.UCP", true},
                                         InUtf8Case{"UTF-8", u8"Станок1.ucp", true},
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
                                         InUtf8Case{"a 1251 name that is UTF-8 too", "\xD0\xA8", true}));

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

// Eight bytes at a time or one, the same first wrong byte: texts of ASCII,
// Russian letters, longer characters and broken ones, in pieces of any
// size, against the check fed one byte at a time.
TEST(Utf8Check, WordsAndSingleBytesAgree) {
  std::mt19937 random(20261214);
  const std::vector<std::string> parts = {"a",        "0,1: ",        u8"С",     u8"т",  u8"ё",
                                          u8"数",     u8"\U0001D538", "\xD1",    "\xF2", "\x80",
                                          "\xC0\x80", "\xED\xA0\x80", "\xF4\x90"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::size_t letters = round % 3 == 0 ? parts.size() : 7;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) text += parts[random() % letters];
    encoding::Utf8Check one_by_one;
    std::size_t expected = std::string::npos;
    for (std::size_t i = 0; i < text.size() && expected == std::string::npos; ++i) {
      if (one_by_one.first_wrong_byte(text.substr(i, 1)) != std::string_view::npos) expected = i;
    }
    encoding::Utf8Check in_pieces;
    std::size_t piece = 1 + random() % 24;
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
TEST_P(Utf16Text, GivesTheSameUtf8InPiecesOfAnySize) {
  const Utf16Case& c = GetParam();
  std::string big_endian = swapped(c.little_endian);
  if (c.little_endian.size() % 2 == 1) big_endian.back() = c.little_endian.back();
  for (std::size_t piece = 1; piece <= c.little_endian.size() + 1; ++piece) {
    EXPECT_EQ(decoded(c.little_endian, Utf16Decoder::ByteOrder::kLittleEndian, piece), c.utf8) << piece;
    EXPECT_EQ(decoded(big_endian, Utf16Decoder::ByteOrder::kBigEndian, piece), c.utf8) << piece;
  }
}

const std::string kReplacement = "\xEF\xBF\xBD";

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
