// The names of the new files that a Replacement makes, the same on every
// platform. For the platform's files alone.
#ifndef KALVERO_PLATFORM_NEW_FILE_NAME_H
#define KALVERO_PLATFORM_NEW_FILE_NAME_H

#include <cstdint>
#include <string>

namespace platform {

// Six letters and digits from `entropy` (the process, the moment, a
// count), mixed so that runs started together choose apart (SplitMix64).
std::string new_file_suffix(std::uint64_t entropy);

}  // namespace platform

#endif  // KALVERO_PLATFORM_NEW_FILE_NAME_H
