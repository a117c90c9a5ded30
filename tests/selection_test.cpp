#include "selection/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_directory.h"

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
  Loaded result{
      loaded.load((dir / "Sorvane.cfg").string().c_str(), names.size(),
                  [&names](std::size_t i) { return std::string_view(names[i]); }) == selection::Load::kLoaded,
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
  EXPECT_EQ(loaded.load((dir / "folder").string().c_str(), 0, [](std::size_t) { return std::string_view(); }),
            selection::Load::kAbsent);
}

}  // namespace
