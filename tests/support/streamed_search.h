// What the name search reports when a text reaches it in pieces: for the
// tests and the fuzzer alike, which check the reports each its own way.
#ifndef KALVERO_TESTS_SUPPORT_STREAMED_SEARCH_H
#define KALVERO_TESTS_SUPPORT_STREAMED_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selection/name_search.h"

namespace testing_support {

// For each name: how often it was reported (once at most, if the search
// is right), and the start and the bytes in front of its last report.
struct SearchReports {
  std::vector<int> count;
  std::vector<std::uint64_t> start;
  std::vector<std::string> in_front;
};

// Searches `text` for `names` in pieces of `piece_size` bytes (the last
// one shorter), with `reach` bytes in front, from `start`.
inline SearchReports streamed_search(std::string_view text, const std::vector<std::string>& names,
                                     std::size_t piece_size, selection::NameSearch::Start start,
                                     std::size_t reach) {
  SearchReports reports{std::vector<int>(names.size(), 0), std::vector<std::uint64_t>(names.size(), 0),
                        std::vector<std::string>(names.size())};
  auto name_of = [&names](std::size_t i) { return std::string_view(names[i]); };
  auto found = [&reports](std::size_t name, std::uint64_t at, std::string_view in_front) {
    ++reports.count[name];
    reports.start[name] = at;
    reports.in_front[name] = std::string(in_front);
  };
  selection::NameSearch search(names.size(), name_of, reach, found, start);
  for (std::size_t at = 0; at < text.size(); at += piece_size) search.add_text(text.substr(at, piece_size));
  search.end_text();
  return reports;
}

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_STREAMED_SEARCH_H
