#pragma once

#include <cstdint>
#include <string_view>

namespace gleantxt {

// Reads the number of a /B switch from the bytes after "/B", the way BASIC's
// VAL and its type marks read it, and rounds it half to even. Raises 13 when
// a type mark does not fit the number and 6 when it does not round into a
// signed 16-bit value. A rest without a number reads as 0.
std::int16_t ReadBNumber(std::string_view rest);

}  // namespace gleantxt
