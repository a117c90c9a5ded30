// The real program under an address-space limit: a selection file larger
// than the limit still gives the exact table, and a listing that does not
// fit is reported plainly, never an abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
#define NEEDS_ADDRESS_SPACE_LIMIT() \
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEEDS_ADDRESS_SPACE_LIMIT() \
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit"
#endif
#endif
#ifndef NEEDS_ADDRESS_SPACE_LIMIT
#define NEEDS_ADDRESS_SPACE_LIMIT() (void)0
#endif

Outcome run_limited(const ScratchDirectory& dir, std::uint64_t limit) {
  testing_support::Conditions conditions;
  conditions.address_space_limit = limit;
  return run_kalvero(dir.path(), {}, conditions);
}

// The smallest limit, to within `precision`, under which a run in an empty
// directory completes: what the program, its libraries and its fixed
// buffers take.
std::uint64_t smallest_working_limit(std::uint64_t precision) {
  ScratchDirectory empty;
  std::uint64_t high = 4 * kMiB;
  while (run_limited(empty, high).status != 0) {
    high *= 2;
    if (high > 4096 * kMiB) throw std::runtime_error("no limit lets the program run");
  }
  std::uint64_t low = high / 2;
  while (high - low > precision) {
    std::uint64_t middle = low + (high - low) / 2;
    (run_limited(empty, middle).status == 0 ? high : low) = middle;
  }
  return high;
}

TEST(AddressSpaceLimit, ASelectionFileLargerThanTheLimitGivesTheExactTable) {
  NEEDS_ADDRESS_SPACE_LIMIT();
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("OTHER", testing_support::unit_file("OTHER"));
  // 64 MiB of lines that name neither file; the decisive line is the last.
  std::string line = "0,0: STANOK-17.UCP\r\n";
  std::string selection;
  selection.reserve(64 * kMiB + 64);
  while (selection.size() < 64 * kMiB) selection += line;
  selection += "0,1: UNIT\r\n";
  dir.write("Sorvane.cfg", selection);
  std::string().swap(selection);

  // Far less than the file, and less than holding it would take.
  std::uint64_t limit = smallest_working_limit(kMiB) + 32 * kMiB;
  Outcome outcome = run_limited(dir, limit);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  std::vector<std::string> lines;
  for (const std::string& name : dir.names_in_order()) {
    if (name == "UNIT") lines.push_back(testing_support::unit_second_line("UNIT"));
    if (name == "OTHER") {
      lines.push_back(testing_support::unit_first_line("OTHER"));
      lines.push_back(testing_support::unit_second_line("OTHER"));
    }
  }
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(lines));
}

TEST(AddressSpaceLimit, AListingThatDoesNotFitIsReportedNotAborted) {
  NEEDS_ADDRESS_SPACE_LIMIT();
  std::uint64_t limit = smallest_working_limit(kMiB / 4) + kMiB;
  ScratchDirectory dir;
  // Some 5 MiB of names: more than the limit leaves.
  const std::string stem(200, 'N');
  for (int i = 0; i < 20000; ++i) dir.write(stem + std::to_string(i), "");
  Outcome outcome = run_limited(dir, limit);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kOutOfMemoryMessage);
  EXPECT_EQ(outcome.err, testing_support::kOutOfMemoryLine);
  EXPECT_FALSE(dir.exists("Kalvero.txt"));
}

}  // namespace
