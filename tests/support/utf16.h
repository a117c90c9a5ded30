// UTF-16 as an editor saves it, made from UTF-8 by the tests themselves,
// apart from the program's own conversions.
#ifndef KALVERO_TESTS_SUPPORT_UTF16_H
#define KALVERO_TESTS_SUPPORT_UTF16_H

#include <string>
#include <string_view>

namespace testing_support {

// The bytes of well-formed UTF-8 text in UTF-16 of the byte order (a pair
// of surrogates beyond U+FFFF), after its byte-order mark.
std::string utf16_with_mark(std::string_view utf8, bool little_endian);

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_UTF16_H
