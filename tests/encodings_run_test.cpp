// The built program with a Sorvane.cfg saved in each encoding that
// Notepad offers, in a directory of names that some code pages lack: a
// name is found under every exact spelling of it and under no other, so
// that one shared directory gives the same table on Linux and on Windows
// (run under a Russian locale, whose ANSI code page is 1251).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/utf16.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;

enum class Saved { kAnsi1251, kUtf8, kUtf8WithMark, kUtf16Le, kUtf16Be };

std::string saved_name(Saved as);
void PrintTo(Saved as, std::ostream* out) { *out << saved_name(as); }

// A unit of the shop, and its name as Notepad saves it in ANSI (code page
// 1251): the name itself where the code page holds it, or the lookalike or
// the "?" that Notepad puts in its place.
struct Unit {
  const char* file;  // UTF-8
  const char* unit;
  const char* in_1251;
  bool exactly_in_1251;
};

const Unit kCyrillic{u8"Станок1.ucp", "CYRILLIC",
                     "\xD1\xF2\xE0\xED\xEE\xEA"
                     "1.ucp",
                     true};
const Unit kAscii{"STANOK2.UCP", "ASCII", "STANOK2.UCP", true};
const Unit kFullWidth{u8"ＡＢＣ.UCP", "FULLWIDTH", "ABC.UCP", false};
const Unit kOutside1251{u8"Ω.UCP", "OMEGA", "?.UCP", false};
// What a lossy spelling would name as well: the full-width name's ASCII
// twin, and another name outside code page 1251.
const Unit kTwin{"ABC.UCP", "TWIN", "ABC.UCP", true};
const Unit kOtherOutside1251{u8"Ψ.UCP", "PSI", "?.UCP", false};

// U+0098, which Windows spells 0x98 in code page 1251 though the byte
// stands for no letter: the same on both platforms.
const Unit kControl98{u8"A\u0098.UCP", "CONTROL98", "A\x98.UCP", true};

const Unit* const kShop[] = {&kCyrillic,  &kAscii, &kFullWidth,       &kOutside1251,
                             &kControl98, &kTwin,  &kOtherOutside1251};

void PrintTo(const Unit* unit, std::ostream* out) { *out << unit->unit; }

// The line "0,1: NAME" saved as Notepad saves it.
std::string saved(Saved as, const Unit& unit) {
  std::string text = std::string("; b1,b2: file\r\n0,1: ") + unit.file + "\r\n";
  switch (as) {
    case Saved::kAnsi1251:
      return std::string("; b1,b2: file\r\n0,1: ") + unit.in_1251 + "\r\n";
    case Saved::kUtf8:
      return text;
    case Saved::kUtf8WithMark:
      return "\xEF\xBB\xBF" + text;
    case Saved::kUtf16Le:
      return testing_support::utf16_with_mark(text, true);
    case Saved::kUtf16Be:
      return testing_support::utf16_with_mark(text, false);
  }
  return text;
}

class Encodings : public testing::TestWithParam<std::tuple<Saved, const Unit*>> {};

TEST_P(Encodings, SwitchOffTheUnitUnderEveryExactSpellingOnly) {
#ifdef _WIN32
  ASSERT_EQ(::GetACP(), 1251u) << "run the Windows tests under a Russian locale (LC_ALL=ru_RU.UTF-8)";
#endif
  const auto [as, named] = GetParam();
  ScratchDirectory dir;
  std::map<std::string, const Unit*> unit_of;
  for (const Unit* unit : kShop) {
    dir.write(unit->file, testing_support::unit_file(unit->unit));
    unit_of[unit->file] = unit;
  }
  dir.write("Sorvane.cfg", saved(as, *named));
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  // In ANSI, a name that code page 1251 lacks is saved as what it is not:
  // the unit itself keeps both lines, and a file that the stand-in names
  // exactly (the full-width name's ASCII twin) loses its first.
  bool lossy = as == Saved::kAnsi1251 && !named->exactly_in_1251;
  std::vector<std::string> lines;
  for (const std::string& file : dir.names_in_order()) {
    auto unit = unit_of.find(file);
    if (unit == unit_of.end()) continue;
    bool off = lossy ? file == named->in_1251 : unit->second == named;
    if (!off) lines.push_back(testing_support::unit_first_line(unit->second->unit));
    lines.push_back(testing_support::unit_second_line(unit->second->unit));
  }
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(lines));
}

std::string saved_name(Saved as) {
  switch (as) {
    case Saved::kAnsi1251:
      return "Ansi1251";
    case Saved::kUtf8:
      return "Utf8";
    case Saved::kUtf8WithMark:
      return "Utf8WithByteOrderMark";
    case Saved::kUtf16Le:
      return "Utf16LittleEndian";
    case Saved::kUtf16Be:
      return "Utf16BigEndian";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    SavedAs, Encodings,
    testing::Combine(testing::Values(Saved::kAnsi1251, Saved::kUtf8, Saved::kUtf8WithMark, Saved::kUtf16Le,
                                     Saved::kUtf16Be),
                     testing::Values(&kCyrillic, &kAscii, &kFullWidth, &kOutside1251, &kControl98)),
    [](const testing::TestParamInfo<std::tuple<Saved, const Unit*>>& param) {
      return saved_name(std::get<0>(param.param)) + "_" + std::get<1>(param.param)->unit;
    });

}  // namespace

namespace {

// A long UTF-8 text names a unit first in UTF-8 and, far further on, in
// code page 1251, which breaks UTF-8 there: the first occurrence still
// decides, wherever the search starts again for the other spellings.
TEST(LongSelection, TheFirstSpellingDecidesAcrossARebuiltSearch) {
#ifdef _WIN32
  ASSERT_EQ(::GetACP(), 1251u) << "run the Windows tests under a Russian locale (LC_ALL=ru_RU.UTF-8)";
#endif
  ScratchDirectory dir;
  dir.write(kCyrillic.file, testing_support::unit_file(kCyrillic.unit));
  const std::string filler(std::size_t{100} * 1024, ';');
  dir.write("Sorvane.cfg", filler + "\r\n0,1: " + kCyrillic.file + "\r\n" + filler +
                               "\r\n1,0: " + kCyrillic.in_1251 + "\r\n");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({testing_support::unit_second_line(kCyrillic.unit)}));
}

}  // namespace
