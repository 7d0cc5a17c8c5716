#pragma once

#include <cstdint>
#include <string_view>

#include "driver/WordList.h"

namespace gleantxt {

// Cuts the command tail into words at blanks and tabs, upper-casing a to z,
// and stores at most maxWords of them in an empty WordList. The first word
// beyond the limit ends the split. There is no quoting.
void SplitWords(std::string_view tail, std::int16_t maxWords, WordList& words);

}  // namespace gleantxt
