#include "selection/name_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "selection/selection.h"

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

// The switches the search finds for `names` when the text reaches it in
// pieces of `piece_size` bytes (the last one shorter).
std::vector<BlockSwitches> streamed(std::string_view text, const std::vector<std::string>& names,
                                    std::size_t piece_size) {
  std::vector<BlockSwitches> switches(names.size());
  std::vector<int> reports(names.size(), 0);
  selection::NameSearch search(
      names.size(), [&names](std::size_t i) { return std::string_view(names[i]); }, 5,
      [&](std::size_t name, std::string_view in_front) {
        ++reports[name];
        switches[name] = selection::switches_at(in_front, in_front.size());
      });
  for (std::size_t at = 0; at < text.size(); at += piece_size) search.add_text(text.substr(at, piece_size));
  search.end_text();
  for (int count : reports) EXPECT_LE(count, 1) << "a name reported twice";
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
    ASSERT_EQ(streamed(text, names, piece_size), expected)
        << "text \"" << text << "\" in pieces of " << piece_size << ", name \"" << names[0] << "\" ...";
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
  for (const auto& [text, names] : cases) {
    for (std::size_t piece_size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, text.size()}) {
      EXPECT_EQ(streamed(text, names, piece_size), searched(text, names)) << piece_size;
    }
  }
}

}  // namespace
