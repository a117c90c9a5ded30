#include "selection/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/processor.h"
#include "selection/selection_text.h"
#include "support/vector_paths.h"

#include "support/scratch_directory.h"
#include "support/utf16.h"

namespace {

using selection::BlockSwitches;

constexpr BlockSwitches kBoth{true, true};
constexpr BlockSwitches kNone{false, false};
constexpr BlockSwitches kOnlyFirst{true, false};
constexpr BlockSwitches kOnlySecond{false, true};

struct LookupCase {
  const char* what;
  std::string text;
  std::string name;
  BlockSwitches expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FirstOccurrenceDecides) {
  const LookupCase& c = GetParam();
  BlockSwitches got = selection::look_up_switches(c.text, c.name);
  EXPECT_EQ(got.first, c.expected.first) << c.what;
  EXPECT_EQ(got.second, c.expected.second) << c.what;
}

const LookupCase kLookupCases[] = {
    {"not found", "0,0: A1\n", "B2", kBoth},
    {"both on", "1,1: A1\n", "A1", kBoth},
    {"first off", "0,1: A1\n", "A1", kOnlySecond},
    {"second off", "1,0: A1\n", "A1", kOnlyFirst},
    {"both off", "0,0: A1\n", "A1", kNone},
    {"any other character leaves a line on", "x,O: A1\n", "A1", kBoth},
    {"a name inside a longer name takes that occurrence", "1,1: XA1\n0,0: A1\n", "A1", kBoth},
    {"and so switches off what the longer name's place says", "0,0:XA1\n1,1: A1\n", "A1", kNone},
    {"letter case differs", "0,0: a1\n", "A1", kBoth},
    {"characters four, two and one in front are not examined", "01011A1", "A1", kNone},
    {"nor are they when they are zero",
     "1010"
     "0A1",
     "A1", kBoth},
    {"name at position 0", "A1 0,0: A1", "A1", kBoth},
    {"name at position 1", "0A1", "A1", kBoth},
    {"name at position 3: only the second switch exists", "0 0A1", "A1", kOnlyFirst},
    {"name at position 4", "00,,A1", "A1", kOnlyFirst},
    {"name at position 5: both exist", "0,0: A1", "A1", kNone},
    {"empty text", "", "A1", kBoth},
    {"bytes above 0x7F compare exactly", "0,0: \x94\x90-2", "\x94\x90-2", kNone},
};

INSTANTIATE_TEST_SUITE_P(Selection, Lookup, testing::ValuesIn(kLookupCases));

// Loads the selection file `content` for the names.
struct Loaded {
  bool loaded;
  std::vector<BlockSwitches> switches;
};

Loaded load(const std::string* content, const std::vector<std::string>& names) {
  testing_support::ScratchDirectory dir;
  if (content) dir.write("Sorvane.cfg", *content);
  selection::Selection loaded;
  auto spelling_of = [&names](std::size_t i, std::size_t k) {
    return k == 0 ? std::string_view(names[i]) : std::string_view();
  };
  Loaded result{loaded.load((dir / "Sorvane.cfg").string().c_str(), names.size(), 1, spelling_of) ==
                    selection::Load::kLoaded,
                {}};
  for (std::size_t i = 0; i < names.size(); ++i) result.switches.push_back(loaded.switches(i));
  return result;
}

TEST(LoadSelection, TextEndsAtTheFirstZeroByte) {
  // In the middle, at the very start, and at the first byte of a later
  // piece of the read, whatever power of two its size is.
  for (std::size_t zero_at : {std::size_t{8}, std::size_t{0}, std::size_t{65536}, std::size_t{131072},
                              std::size_t{262144}, std::size_t{524288}}) {
    std::string content(zero_at, 'x');
    if (zero_at >= 8) content.replace(0, 8, "0,0: A1\n");
    content += '\0';
    content += "0,0: B2\n";
    Loaded got = load(&content, {"A1", "B2"});
    EXPECT_TRUE(got.loaded) << zero_at;
    EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{zero_at >= 8 ? kNone : kBoth, kBoth})) << zero_at;
  }
}

TEST(LoadSelection, SearchesLargeFilesToTheirEnd) {
  // Far beyond one piece of the read, and a name straddling pieces.
  std::string content(1000000, 'x');
  content += "0,0: LAST";
  std::string straddling(262144 - 3, 'y');
  straddling += "1,0: EDGE\n";
  Loaded got = load(&content, {"LAST", "x"});
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kNone, kBoth}));
  got = load(&straddling, {"EDGE"});
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kOnlyFirst}));
}

TEST(LoadSelection, EmptyFileIsLoadedAndSwitchesNothing) {
  const std::string content;
  Loaded got = load(&content, {"A1"});
  EXPECT_TRUE(got.loaded);
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kBoth}));
}

TEST(LoadSelection, AbsentOrNotARegularFileIsNotLoaded) {
  Loaded got = load(nullptr, {"A1"});
  EXPECT_FALSE(got.loaded);
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kBoth}));
  testing_support::ScratchDirectory dir;
  std::filesystem::create_directory(dir / "folder");
  selection::Selection loaded;
  auto no_spelling = [](std::size_t, std::size_t) { return std::string_view(); };
  EXPECT_EQ(loaded.load((dir / "folder").string().c_str(), 0, 1, no_spelling), selection::Load::kAbsent);
}

}  // namespace

namespace {

using selection::NameSearch;
using selection::SelectionText;

// The plain rule for entries of several spellings: whichever spelling
// first occurs in the text decides.
BlockSwitches plain_switches(std::string_view text, const std::vector<std::string>& spellings) {
  std::size_t first = std::string_view::npos;
  for (const std::string& spelling : spellings) first = std::min(first, text.find(spelling));
  return selection::switches_at(text, first);
}

// The switches that a selection file of `bytes` gives the entries, fed in
// pieces of `piece` bytes.
std::vector<BlockSwitches> searched_text(std::string_view bytes,
                                         const std::vector<std::vector<std::string>>& entries,
                                         std::size_t piece, NameSearch::Start start) {
  std::size_t most = 1;
  for (const auto& spellings : entries) most = std::max(most, spellings.size());
  auto spelling_of = [&entries](std::size_t i, std::size_t k) {
    return k < entries[i].size() ? std::string_view(entries[i][k]) : std::string_view();
  };
  SelectionText text(entries.size(), most, spelling_of, start);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!text.add(bytes.substr(at, piece))) break;
  }
  text.finish();
  return text.take_switches();
}

// The selection's text once with the vector instructions, where the
// processor has them, and once with the plain steps alone.
class SelectionTextPaths : public testing_support::VectorPaths {};

INSTANTIATE_TEST_SUITE_P(SelectionText, SelectionTextPaths, testing_support::every_vector_path(),
                         testing_support::vector_path_name);

// Entries of one to three spellings that contain and overlap each other,
// in texts over a few characters, saved as bytes or as UTF-16 of either
// byte order and fed in pieces of any size, some long enough for the
// UTF-8 check's blocks: the spelling that starts first decides, whichever
// the search tells first.
TEST_P(SelectionTextPaths, TheFirstOfAnEntrysSpellingsDecidesInEveryEncoding) {
  std::mt19937 random(20261213);
  // "С" and "т" in UTF-8, and in code page 1251, where they break UTF-8.
  const std::vector<std::string> alphabet = {"0", ",", "1", ":", " ", "A", "B", u8"С", u8"т", "\xD1", "\xF2"};
  std::size_t in_utf8 = 9;
  auto random_text = [&](std::size_t most, std::size_t letters) {
    std::string text;
    for (std::size_t n = random() % (most + 1); n > 0; --n) text += alphabet[random() % letters];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    // Every other text UTF-8, and saved as UTF-16 too.
    bool utf8_text = round % 2 == 0;
    const bool long_text = round % 4 == 1;
    std::string utf8 = random_text(long_text ? 600 : 60, utf8_text ? in_utf8 : alphabet.size());
    std::vector<std::vector<std::string>> entries(1 + random() % 6);
    for (auto& spellings : entries) {
      for (std::size_t k = 0, count = random() % 4; k < count; ++k) {
        std::string spelling = random() % 3 == 0 && utf8.size() > 4
                                   ? utf8.substr(random() % (utf8.size() - 3), 1 + random() % 4)
                                   : random_text(3, alphabet.size());
        if (spelling.empty()) break;
        spellings.push_back(spelling);
      }
    }
    std::vector<BlockSwitches> expected;
    expected.reserve(entries.size());
    for (const auto& spellings : entries) expected.push_back(plain_switches(utf8, spellings));
    std::size_t piece = long_text ? 64 + random() % 400 : 1 + random() % 9;
    for (NameSearch::Start start : {NameSearch::Start::kFastest, NameSearch::Start::kHashedIndex,
                                    NameSearch::Start::kSuffixFilter, NameSearch::Start::kAutomaton}) {
      // A text that begins with its mark's bytes would be UTF-16.
      if (utf8.compare(0, 2, "\xFF\xFE") != 0) {
        ASSERT_EQ(searched_text(utf8, entries, piece, start), expected) << "\"" << utf8 << "\" " << piece;
      }
      for (bool little_endian : {true, false}) {
        if (!utf8_text) break;
        ASSERT_EQ(searched_text(testing_support::utf16_with_mark(utf8, little_endian), entries, piece, start),
                  expected)
            << "\"" << utf8 << "\" as UTF-16 " << (little_endian ? "LE" : "BE") << ", pieces of " << piece;
      }
    }
  }
}

struct SpellingsCase {
  const char* what;
  std::string text;
  std::vector<std::string> spellings;
  BlockSwitches expected;
};

void PrintTo(const SpellingsCase& c, std::ostream* os) { *os << c.what; }

class Spellings : public testing::TestWithParam<SpellingsCase> {};

TEST_P(Spellings, TheFirstOccurrenceOfAnyDecides) {
  const SpellingsCase& c = GetParam();
  for (NameSearch::Start start : {NameSearch::Start::kFastest, NameSearch::Start::kHashedIndex,
                                  NameSearch::Start::kSuffixFilter, NameSearch::Start::kAutomaton}) {
    EXPECT_EQ(searched_text(c.text, {c.spellings}, c.text.size(), start),
              std::vector<BlockSwitches>{c.expected});
  }
}

// "\xD1\xF2" is "Ст" in code page 1251, u8"Ст" the same in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Selection, Spellings,
    testing::Values(SpellingsCase{"the ANSI spelling first",
                                  "0,1: \xD1\xF2.ucp\r\n1,0: "
                                  u8"Ст.ucp\r\n",
                                  {u8"Ст.ucp", "\xD1\xF2.ucp"},
                                  kOnlySecond},
                    SpellingsCase{"the UTF-8 spelling first",
                                  "1,0: "
                                  u8"Ст.ucp\r\n0,1: \xD1\xF2.ucp\r\n",
                                  {u8"Ст.ucp", "\xD1\xF2.ucp"},
                                  kOnlyFirst},
                    // The shorter spelling ends first, inside the longer one that
                    // starts first: the automaton tells it first, and it must not count.
                    SpellingsCase{"a spelling inside another that starts earlier",
                                  "0,0: XABY\r\n1,1: AB\r\n",
                                  {"AB", "XABY"},
                                  kNone},
                    SpellingsCase{"neither spelling", "0,0: other\r\n", {u8"Ст", "\xD1\xF2"}, kBoth},
                    // The text is UTF-8 up to the "т" in code page 1251: the spelling
                    // began one byte before.
                    SpellingsCase{"a spelling that breaks UTF-8 inside",
                                  u8"; Станок\r\n0,1: \xD1\xF2.ucp",
                                  {u8"Ст.ucp", "\xD1\xF2.ucp"},
                                  kOnlySecond}));

// The text of a UTF-16 file read in 64 KiB pieces: a pair split between two
// reads is joined, the text ends at a zero character, an odd last byte
// loses nothing before it.
TEST(LoadSelection, Utf16FilesReadInPieces) {
  using testing_support::utf16_with_mark;
  // The pair of U+1D538 straddles the first 64 KiB read: the mark, then
  // 32,766 units, so that its high half is the read's last two bytes.
  std::string across = utf16_with_mark(std::string(32766 - 5, ';') + u8"0,0: \U0001D538X\r\n", true);
  Loaded got = load(&across, {u8"\U0001D538X", "X"});
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kNone, kBoth}));

  std::string zero = utf16_with_mark(std::string("0,1: A1\r\n") + '\0' + "0,0: B2\r\n", true);
  got = load(&zero, {"A1", "B2"});
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kOnlySecond, kBoth}));

  std::string odd = utf16_with_mark("0,0: A1", true) + "B";
  got = load(&odd, {"A1", "A1B"});
  EXPECT_EQ(got.switches, (std::vector<BlockSwitches>{kNone, kBoth}));
}

}  // namespace
