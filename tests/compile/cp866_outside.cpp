// Must not compile: "é" is not in code page 866, and a console text that
// holds it is a build error, never a "?" on the console.
#include "encoding/cp866.h"

constexpr auto kText = encoding::cp866("\nНе найден файл 'café'.\n");

int main() { return static_cast<int>(kText.view().size()); }
