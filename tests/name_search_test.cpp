#include "selection/name_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/processor.h"
#include "selection/selection.h"
#include "support/streamed_search.h"
#include "support/vector_paths.h"

namespace {

std::string random_string(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, max_length)(random);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  }
  return text;
}

using selection::BlockSwitches;
using Start = selection::NameSearch::Start;
// What the search reports of a name: the bytes in front of its first
// occurrence, or nothing.
using InFront = std::optional<std::string>;

// What the search reports of each of `names`, with `reach` bytes in front,
// when the text reaches it in pieces of `piece_size` bytes (the last one
// shorter).
std::vector<InFront> reported(std::string_view text, const std::vector<std::string>& names,
                              std::size_t piece_size, Start start, std::size_t reach) {
  const auto reports = testing_support::streamed_search(text, names, piece_size, start, reach);
  std::vector<InFront> in_fronts(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_LE(reports.count[i], 1) << "a name reported twice";
    if (reports.count[i] == 1) {
      EXPECT_EQ(reports.start[i], text.find(names[i])) << "the start of \"" << names[i] << "\"";
    }
    if (reports.count[i] > 0) in_fronts[i] = reports.in_front[i];
  }
  return in_fronts;
}

// Each name's first occurrence as the plain search finds it, with `reach`
// bytes in front.
std::vector<InFront> first_occurrences(std::string_view text, const std::vector<std::string>& names,
                                       std::size_t reach) {
  std::vector<InFront> expected;
  for (const std::string& name : names) {
    std::size_t at = text.find(name);
    if (at == std::string_view::npos) {
      expected.emplace_back();
    } else {
      std::size_t from = at > reach ? at - reach : 0;
      expected.emplace_back(std::string(text.substr(from, at - from)));
    }
  }
  return expected;
}

// The switches the search finds for `names`.
std::vector<BlockSwitches> streamed(std::string_view text, const std::vector<std::string>& names,
                                    std::size_t piece_size, Start start = Start::kFastest) {
  std::vector<BlockSwitches> switches;
  for (const InFront& in_front : reported(text, names, piece_size, start, 5)) {
    switches.push_back(in_front ? selection::switches_at(*in_front, in_front->size()) : BlockSwitches{});
  }
  return switches;
}

// The plain first-occurrence search over the whole text. The loader cuts
// the text at its first zero byte before the index sees it; inside the
// index a zero byte is a byte like any other.
std::vector<BlockSwitches> searched(std::string_view text, const std::vector<std::string>& names) {
  std::vector<BlockSwitches> switches;
  switches.reserve(names.size());
  for (const std::string& name : names) {
    switches.push_back(name.empty() ? BlockSwitches{} : selection::look_up_switches(text, name));
  }
  return switches;
}

// The streamed index against the plain search, on texts and names over
// short alphabets, so that overlaps, repeats and near misses abound, with
// names at the text's start, at its end and across piece boundaries, and
// pieces from one byte up.
TEST(NameSearch, StreamedAgreesWithThePlainSearch) {
  std::mt19937 random(20261211);
  const std::string alphabets[] = {"01A", std::string("0A\0", 3), "0,1: AB\n", "ab"};
  for (int round = 0; round < 3000; ++round) {
    const std::string& alphabet = alphabets[static_cast<std::size_t>(round) % 4];
    std::string text = random_string(random, alphabet, round % 7 == 0 ? 400 : 40);
    std::vector<std::string> names;
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, 30)(random);
    for (std::size_t i = 0; i < count; ++i) names.push_back(random_string(random, alphabet, 6));
    if (!text.empty()) {
      names.push_back(text.substr(0, 3));             // at the very start
      names.push_back(text);                          // the whole text
      names.push_back(text + "A");                    // longer than the text
      names.push_back(text.substr(text.size() / 2));  // up to the end
    }
    names.push_back(names.front());  // a name twice
    std::vector<BlockSwitches> expected = searched(text, names);
    std::size_t piece_size = std::uniform_int_distribution<std::size_t>(1, 12)(random);
    if (round % 5 == 0) piece_size = text.size() + 1;  // the whole text at once
    for (Start start : {Start::kFastest, Start::kHashedIndex, Start::kSuffixFilter, Start::kAutomaton}) {
      ASSERT_EQ(streamed(text, names, piece_size, start), expected)
          << "text \"" << text << "\" in pieces of " << piece_size << ", name \"" << names[0] << "\" ..."
          << (start == Start::kAutomaton ? ", the automaton from the start" : "");
    }
  }
}

TEST(NameSearch, ManyNamesOfManyLengthsInALargeText) {
  std::mt19937 random(7);
  std::string text;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "U" + std::to_string(i * 37 % 100000);
    names.push_back(name);
    if (i % 5 != 0)
      text += std::string(1, "01"[random() % 2]) + "," + "01"[random() % 2] + ": " + name + "\r\n";
  }
  for (std::size_t piece_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, text.size()}) {
    EXPECT_EQ(streamed(text, names, piece_size), searched(text, names)) << piece_size;
  }
}

TEST(NameSearch, NoTextSwitchesNothing) {
  std::vector<std::string> names = {"A", "B"};
  EXPECT_EQ(streamed("", names, 1), (std::vector<BlockSwitches>(2)));
}

// The shapes that made the earlier search quadratic, and those an
// automaton must get right: names that are prefixes and suffixes of each
// other, near misses of every length, many names behind one long prefix,
// found while the automaton is built again over fewer names.
TEST(NameSearch, AdversarialShapesAgreeWithThePlainSearch) {
  std::vector<std::pair<std::string, std::vector<std::string>>> cases;
  {
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= 40; ++length) names.push_back(std::string(length, 'a'));
    names.push_back(std::string(200, 'a') + "b");
    std::string text = "0,1: " + std::string(3000, 'a') + "b";
    cases.emplace_back(text, names);
  }
  {
    std::vector<std::string> names;
    const std::string prefix(100, 'p');
    std::string text;
    for (int i = 0; i < 300; ++i) {
      names.push_back(prefix + std::to_string(i));
      if (i % 3 == 0) text += "0,0: " + prefix + std::to_string(i) + "\r\n";
      text += prefix + "x";  // a near miss at the last byte
    }
    cases.emplace_back(text, names);
  }
  {
    std::vector<std::string> names = {"abcab", "bcab", "cab", "ab", "b", "abcabcab", "cabc"};
    std::string text;
    for (int i = 0; i < 500; ++i) text += "abcab"[i % 5];
    text.replace(100, 5, "0,1: ");
    cases.emplace_back(text, names);
  }
  {
    // The Thue-Morse sequence over "AB" and over "BA", 1,024 bytes each:
    // as polynomials modulo 2^64 they hash alike, and so they do behind
    // the same first bytes. Only their bytes tell the name from the text.
    std::string morse = "UNIT-";
    std::string other = "UNIT-";
    for (unsigned long i = 0; i < 1024; ++i) {
      const bool odd = std::bitset<10>(i).count() % 2 != 0;
      morse += odd ? 'B' : 'A';
      other += odd ? 'A' : 'B';
    }
    cases.emplace_back("0,0: " + other + "\r\n1,0: " + morse, std::vector<std::string>{morse, "x"});
  }
  for (const auto& [text, names] : cases) {
    for (std::size_t piece_size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, text.size()}) {
      for (Start start : {Start::kFastest, Start::kHashedIndex, Start::kSuffixFilter, Start::kAutomaton}) {
        EXPECT_EQ(streamed(text, names, piece_size, start), searched(text, names)) << piece_size;
      }
    }
  }
}

// A long piece is searched in five parts side by side, the first stream
// reporting and the others stopping where a name may be reported. Names
// over every byte value make the automaton too large for rows of every
// state, so that the streams also step through the deep states. Each
// name occurs up to three times behind different switches, in any part,
// across the parts' and the pieces' boundaries, and as near misses that
// lead deep into the names and fail at their last byte: only the first
// occurrence may count.
TEST(NameSearch, PartsSearchedSideBySideAgreeWithThePlainSearch) {
  std::mt19937 random(20261212);
  auto random_byte = [&random] { return static_cast<char>(random() % 256); };
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (std::size_t length = 3 + random() % 28; name.size() < length;) name += random_byte();
    names.push_back(name);
  }
  // The text names the first 2,000 of them: the search runs to its end.
  auto some_name = [&]() -> const std::string& { return names[random() % 2000]; };
  const char* const kSwitches[] = {"0,1: ", "1,0: ", "0,0: ", "1,1: "};
  std::string text;
  while (text.size() < (std::size_t{256} << 10)) {
    const std::string& name = random() % 2 ? some_name() : names[random() % names.size()];
    switch (random() % 4) {
      case 0:  // a name behind switches
        text += kSwitches[random() % 4] + some_name();
        break;
      case 1: {  // a near miss: the name but for its last byte
        std::string miss = name;
        miss.back() = static_cast<char>(miss.back() ^ 1);
        text += miss;
        break;
      }
      default:
        for (int k = 0; k < 8; ++k) text += random_byte();
        break;
    }
  }
  // Names that begin inside a near miss deep in another name: the search
  // leaves the deep states for the shallow ones in the middle of a name.
  for (std::size_t i = 0; i < 300; ++i) {
    const std::string deep = names[i];
    if (deep.size() < 16) continue;
    std::string inside = deep.substr(deep.size() - 6, 3);
    for (int k = 0; k < 5; ++k) inside += random_byte();
    names.push_back(inside);
    std::size_t where = random() % (text.size() - 40);
    text.replace(where, deep.size() + 2, deep.substr(0, deep.size() - 3) + inside.substr(3));
  }
  // Names across the boundaries of every fifth of a 64 KiB piece, with one
  // byte, half of them, or all but one byte before the boundary.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::vector<std::size_t> boundaries;
  for (std::size_t piece = 0; piece + kPiece <= text.size(); piece += kPiece) {
    for (std::size_t k = 1; k <= 5; ++k) boundaries.push_back(piece + k * (kPiece / 5));
  }
  std::size_t shape = 0;
  for (std::size_t boundary : boundaries) {
    ++shape;
    // One of the longest names, and one the text does not name elsewhere.
    std::string name;
    while (name.size() < 30) name = names[2000 + random() % 1000];
    std::string across = kSwitches[random() % 4] + name;
    std::size_t before[] = {1, across.size() / 2, across.size() - 1};
    text.replace(boundary - before[shape % 3], across.size(), across);
  }
  // Forty bytes in front tell one occurrence from another, and a name
  // found from one not found, whatever the bytes at the switches.
  constexpr std::size_t kReach = 40;
  std::vector<InFront> expected = first_occurrences(text, names, kReach);
  for (std::size_t piece_size : {kPiece, kPiece + 7, text.size()}) {
    EXPECT_EQ(reported(text, names, piece_size, Start::kAutomaton, kReach), expected) << piece_size;
  }
}

// The suffix filter once with SSSE3, where the processor has it, and once
// without, where it is never built and the hashed index searches instead.
class FilterPaths : public testing_support::VectorPaths {
 protected:
  // The path the filter's start takes on names of four bytes or more.
  static selection::NameSearch::Path filtering() {
    return platform::has_ssse3() ? selection::NameSearch::Path::kSuffixFilter
                                 : selection::NameSearch::Path::kHashedIndex;
  }
};

INSTANTIATE_TEST_SUITE_P(NameSearch, FilterPaths, testing_support::every_vector_path(),
                         testing_support::vector_path_name);

// Names of four bytes or more, the filter's own, over short alphabets:
// names that end alike and differ only in front, names that are suffixes
// of others, keys of every length from four to eight and past, texts
// whose names cross pieces of any size and the filter's blocks of sixteen.
TEST_P(FilterPaths, AgreesWithThePlainSearch) {
  std::mt19937 random(20261216);
  const std::string alphabets[] = {"01A", std::string("0A\0", 3), "0,1: AB\n", "ab", "\xD0\xD1\x81\x82"};
  constexpr std::size_t kReach = 5;
  for (int round = 0; round < 3000; ++round) {
    const std::string& alphabet = alphabets[static_cast<std::size_t>(round) % 5];
    std::string text = random_string(random, alphabet, round % 7 == 0 ? 2000 : 60);
    std::vector<std::string> names;
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, 30)(random);
    for (std::size_t i = 0; i < count; ++i)
      names.push_back("AB" + random_string(random, alphabet, 10) + "ab");
    for (std::size_t i = 0; i < 4 && text.size() >= 4; ++i) {
      std::size_t length =
          std::uniform_int_distribution<std::size_t>(4, std::min<std::size_t>(text.size(), 14))(random);
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - length)(random);
      names.push_back(text.substr(at, length));       // one that occurs
      names.push_back(names.back().substr(1) + "b");  // one that ends like it does not
      if (names.back().size() > 4) names.push_back(names[names.size() - 2].substr(1));  // its suffix
    }
    std::vector<InFront> expected = first_occurrences(text, names, kReach);
    std::size_t piece_size = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    if (round % 5 == 0) piece_size = text.size() + 1;
    ASSERT_EQ(reported(text, names, piece_size, Start::kSuffixFilter, kReach), expected)
        << testing::PrintToString(text) << " in pieces of " << piece_size;
  }
}

// A long text of lines like a shop's: the hashed index, which costs
// little to build, searches its first megabyte; then the filter, looking
// at more of the names' last bytes while too many lines pass; then the
// automaton, once lines that end as the names do in every byte of their
// keys (another prefix, the same number) are looked up on every line. Names first named in each
// stretch, on every line around the first megabyte, where the index hands
// over, and across pieces of any size, are each told once, where they
// first occur.
TEST_P(FilterPaths, HandsOverFromTheIndexToTheFilterToTheAutomaton) {
  std::vector<std::string> names;
  // Two lengths, so that a short name may lie whole in the bytes the index
  // leaves unsearched at the hand-over.
  auto name_numbered = [](int number, bool other) {
    std::string digits = std::to_string(1000 + number);
    if (number % 2 == 0) return (other ? "UNIX-LATHE-" : "UNIT-LATHE-") + digits + ".UCP";
    return (other ? "V-MILL-" : "U-MILL-") + digits + ".C";
  };
  names.reserve(8000);
  for (int i = 0; i < 8000; ++i) names.push_back(name_numbered(i, false));
  std::mt19937 random(20261217);
  std::string text;
  std::vector<std::uint64_t> first(names.size(), 0);
  std::vector<std::string> in_front(names.size());
  std::size_t next_name = 0;
  auto add_line = [&](const std::string& name, std::size_t named) {
    std::string switches = random() % 2 ? "1,0: " : "0,1: ";
    if (named < names.size()) {
      first[named] = text.size() + switches.size();
      in_front[named] = switches;
    }
    text += switches + name + "\r\n";
  };
  auto add_name = [&] {
    add_line(names[next_name], next_name);
    ++next_name;
  };
  // Another unit on every line, but one of the shop's every 64 KiB and on
  // every line around the first megabyte; the shop's last ones at the end.
  constexpr std::size_t kSize = std::size_t{9} << 20;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::size_t sparse = 0;
  while (text.size() < kSize) {
    bool around_the_hand_over =
        text.size() + (std::size_t{8} << 10) >= kMiB && text.size() < kMiB + (136 << 10);
    if (around_the_hand_over && next_name < 7500) {
      add_name();
    } else if (text.size() / (std::size_t{64} << 10) >= sparse && next_name < 7900) {
      ++sparse;
      add_name();
    } else {
      // The numbers of the names still to come, which the filter is
      // built again over.
      add_line(name_numbered(7900 + static_cast<int>(random() % 100), true), names.size());
    }
  }
  while (next_name < names.size()) add_name();
  add_line(names[7], names.size());  // a second occurrence is not told
  for (std::size_t piece_size :
       {std::size_t{64} << 10, std::size_t{4099}, std::size_t{1000}, std::size_t{65537}}) {
    std::vector<int> reports(names.size(), 0);
    auto name_of = [&names](std::size_t i) { return std::string_view(names[i]); };
    auto found = [&](std::size_t name, std::uint64_t at, std::string_view bytes_in_front) {
      ++reports[name];
      EXPECT_EQ(at, first[name]) << names[name];
      EXPECT_EQ(bytes_in_front, in_front[name]) << names[name];
    };
    selection::NameSearch search(names.size(), name_of, 5, found);
    using Path = selection::NameSearch::Path;
    auto path_name = [](Path path) {
      const char* const kNames[] = {"the hashed index", "the filter", "the automaton", "done"};
      return std::string(kNames[static_cast<int>(path)]);
    };
    std::vector<std::string> paths;
    for (std::size_t at = 0; at < text.size(); at += piece_size) {
      search.add_text(std::string_view(text).substr(at, piece_size));
      if (paths.empty() || paths.back() != path_name(search.path()))
        paths.push_back(path_name(search.path()));
    }
    search.end_text();
    EXPECT_EQ(reports, std::vector<int>(names.size(), 1)) << piece_size;
    if (filtering() == Path::kSuffixFilter) {
      EXPECT_EQ(paths, (std::vector<std::string>{"the hashed index", "the filter", "the automaton", "done"}))
          << piece_size;
    } else {
      // The index's own hand-over to the automaton is its business.
      EXPECT_EQ(std::count(paths.begin(), paths.end(), "the filter"), 0) << piece_size;
    }
  }
}

// Lines of other units made by `line` from a thousand names, 6 MiB of
// them, then each name and each of `others` once: the filter searches it
// all.
void expect_searched_by_the_filter_to_the_end(std::string (*line)(const std::string& name, int round),
                                              const std::vector<std::string>& others) {
  std::vector<std::string> names;
  names.reserve(1000 + others.size());
  for (int i = 0; i < 1000; ++i) names.push_back("UNIT-LATHE-" + std::to_string(1000 + i) + ".UCP");
  std::string text;
  for (int round = 0; text.size() < (std::size_t{6} << 20); ++round)
    text += "1,1: " + line(names[static_cast<std::size_t>(round * 7) % 1000], round) + "\r\n";
  names.insert(names.end(), others.begin(), others.end());
  std::vector<std::uint64_t> first;
  for (const std::string& name : names) {
    first.push_back(text.size() + 5);
    text += "0,1: " + name + "\r\n";
  }
  std::vector<int> reports(names.size(), 0);
  auto name_of = [&names](std::size_t i) { return std::string_view(names[i]); };
  auto found = [&](std::size_t name, std::uint64_t at, std::string_view in_front) {
    ++reports[name];
    EXPECT_EQ(at, first[name]) << names[name];
    EXPECT_EQ(in_front, "0,1: ") << names[name];
  };
  selection::NameSearch search(names.size(), name_of, 5, found, Start::kSuffixFilter);
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (std::size_t at = 0; at + kPiece < text.size(); at += kPiece) {
    search.add_text(std::string_view(text).substr(at, kPiece));
    if (platform::has_ssse3()) {
      ASSERT_EQ(search.path(), selection::NameSearch::Path::kSuffixFilter) << at;
    }
  }
  search.add_text(std::string_view(text).substr(text.size() / kPiece * kPiece));
  search.end_text();
  EXPECT_EQ(reports, std::vector<int>(names.size(), 1));
}

// Near misses at the names' ends never pass the filter, and other units
// whose numbers end as the names' do pass it but are told from the names
// by their keys, also beside short names that end otherwise (a key of
// their own lengths is not looked at where they cannot end): the filter
// searches the whole text, each name found where it first occurs.
// (Without the filter the hashed index hands over to the automaton, which
// finds them too.)
TEST_P(FilterPaths, KeepsLinesThatEndUnlikeTheNamesToTheEnd) {
  struct Case {
    const char* what;
    std::string (*line)(const std::string& name, int round);
    std::vector<std::string> others;
  };
  auto other_unit = [](const std::string& name, int round) {
    return name.substr(0, 11) + std::to_string(5 + round % 4) + name.substr(11);
  };
  const Case cases[] = {
      {"near misses at the end",
       [](const std::string& name, int) {
         std::string miss = name;
         miss.back() = 'Q';
         return miss;
       },
       {}},
      {"other units, the same last digits", other_unit, {}},
      {"other units beside short names", other_unit, {"LA-5Z", "MILL6Z", "MILL-7Z", "MILL-009Z"}},
  };
  for (const Case& shape : cases) {
    SCOPED_TRACE(shape.what);
    expect_searched_by_the_filter_to_the_end(shape.line, shape.others);
  }
}

}  // namespace
