#pragma once
// The words a run over many files sums itself up in, the same on the command
// line and in the browser page.

#include <cstddef>
#include <string>

namespace gleantxt {

// 3120 as "3,120": the summary's counts are read at a glance.
std::string GroupedCount(std::size_t count);

// "Converted 812 programs, skipped 3,120 other files, 2 failed".
std::string SummaryText(std::size_t converted, std::size_t skipped, std::size_t failed);

}  // namespace gleantxt
