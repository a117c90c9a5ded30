// Tests that run once with the processor's vector instructions, where it
// has them, and once with the plain steps alone, whatever the processor.
#ifndef KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H
#define KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H

#include <gtest/gtest.h>

#include <string>

#include "platform/processor.h"

namespace testing_support {

class VectorPaths : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { platform::allow_vector_instructions(GetParam()); }
  void TearDown() override { platform::allow_vector_instructions(true); }
};

// Each instance's name in the test listing.
inline std::string vector_path_name(const testing::TestParamInfo<bool>& path) {
  return path.param ? "VectorWhereThereIs" : "Plain";
}

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_VECTOR_PATHS_H
