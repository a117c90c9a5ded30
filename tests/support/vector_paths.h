// Tests that run once with each width of the processor's vector
// instructions, where it has them, and once with the plain steps alone,
// whatever the processor.
#ifndef KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H
#define KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/processor.h"

namespace platform {
// How gtest prints a parameter.
inline void PrintTo(Vectors vectors, std::ostream* out) {
  const char* const kNames[] = {"plain", "up to SSSE3", "the widest there are"};
  *out << kNames[static_cast<int>(vectors)];
}
}  // namespace platform

namespace testing_support {

class VectorPaths : public testing::TestWithParam<platform::Vectors> {
 protected:
  void SetUp() override { platform::allow_vector_instructions(GetParam()); }
  void TearDown() override { platform::allow_vector_instructions(platform::Vectors::kWidest); }
};

// Every path, the widest first.
inline auto every_vector_path() {
  return testing::Values(platform::Vectors::kWidest, platform::Vectors::kSsse3, platform::Vectors::kNone);
}

// Each instance's name in the test listing.
inline std::string vector_path_name(const testing::TestParamInfo<platform::Vectors>& path) {
  switch (path.param) {
    case platform::Vectors::kWidest:
      return "WidestThereAre";
    case platform::Vectors::kSsse3:
      return "UpToSsse3";
    case platform::Vectors::kNone:
      break;
  }
  return "Plain";
}

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H
