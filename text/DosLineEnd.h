#pragma once
// The line end of DOS, of its devices and of every text the DOS form
// writes: spelt here once, for the platform and the format alike.

#include <string_view>

namespace gleantxt {

inline constexpr std::string_view kDosLineEnd = "\r\n";

}  // namespace gleantxt
