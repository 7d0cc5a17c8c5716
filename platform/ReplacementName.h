#pragma once
// The mark in the name of every replacement file, so that one left behind
// by a process killed outright is recognisably this program's.

#include <cstddef>
#include <cstdint>
#include <string>

namespace gleantxt {

// ".gleantxt-" and six letters or digits, different at each call of the
// process; entropy (the process ID, the clock) sets them apart from another
// process's, which an exclusive creation then settles.
std::string ReplacementMark(std::uint64_t entropy);
inline constexpr std::size_t kReplacementMarkLength = 16;

}  // namespace gleantxt
