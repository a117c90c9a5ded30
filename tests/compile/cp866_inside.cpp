// Must compile: the same text without the letter that code page 866 lacks,
// so that the test beside it fails for that letter alone.
#include "encoding/cp866.h"

constexpr auto kText = encoding::cp866("\nНе найден файл 'cafe'.\n");

int main() { return static_cast<int>(kText.view().size()); }
