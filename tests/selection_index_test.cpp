#include "app/selection_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/selection.h"

namespace {

std::string random_string(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, max_length)(random);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  }
  return text;
}

// The switches the index gives for `names` when the text reaches it in
// pieces of `piece_size` bytes (the last one shorter).
std::vector<app::BlockSwitches> streamed(std::string_view text, const std::vector<std::string>& names,
                                         std::size_t piece_size) {
  app::SelectionIndex index(names.size(), [&names](std::size_t i) { return std::string_view(names[i]); });
  for (std::size_t at = 0; at < text.size(); at += piece_size) index.add_text(text.substr(at, piece_size));
  index.end_text();
  std::vector<app::BlockSwitches> switches;
  switches.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) switches.push_back(index.switches(i));
  return switches;
}

// The plain first-occurrence search over the whole text. The loader cuts
// the text at its first zero byte before the index sees it; inside the
// index a zero byte is a byte like any other.
std::vector<app::BlockSwitches> searched(std::string_view text, const std::vector<std::string>& names) {
  std::vector<app::BlockSwitches> switches;
  switches.reserve(names.size());
  for (const std::string& name : names) {
    switches.push_back(name.empty() ? app::BlockSwitches{} : app::look_up_switches(text, name));
  }
  return switches;
}

// The streamed index against the plain search, on texts and names over
// short alphabets, so that overlaps, repeats and near misses abound, with
// names at the text's start, at its end and across piece boundaries, and
// pieces from one byte up.
TEST(SelectionIndex, StreamedAgreesWithThePlainSearch) {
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
    std::vector<app::BlockSwitches> expected = searched(text, names);
    std::size_t piece_size = std::uniform_int_distribution<std::size_t>(1, 12)(random);
    if (round % 5 == 0) piece_size = text.size() + 1;  // the whole text at once
    ASSERT_EQ(streamed(text, names, piece_size), expected)
        << "text \"" << text << "\" in pieces of " << piece_size << ", name \"" << names[0] << "\" ...";
  }
}

TEST(SelectionIndex, ManyNamesOfManyLengthsInALargeText) {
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

TEST(SelectionIndex, NoTextSwitchesNothing) {
  std::vector<std::string> names = {"A", "B"};
  EXPECT_EQ(streamed("", names, 1), (std::vector<app::BlockSwitches>(2)));
}

TEST(SelectionIndex, ClearingForgetsWhatWasFound) {
  std::vector<std::string> names = {"A1"};
  app::SelectionIndex index(names.size(), [&names](std::size_t i) { return std::string_view(names[i]); });
  index.add_text("0,0: A1\n");
  index.end_text();
  ASSERT_EQ(index.switches(0), (app::BlockSwitches{false, false}));
  ASSERT_TRUE(index.complete());
  index.clear();
  EXPECT_EQ(index.switches(0), app::BlockSwitches{});
  EXPECT_FALSE(index.complete());
}

}  // namespace
