#pragma once
// The words a run over many files sums itself up in, the same on the command
// line and in the browser page.

#include <cstddef>
#include <string>

namespace gleantxt {

// 3120 as "3,120": the summary's counts are read at a glance.
std::string GroupedCount(std::size_t count);

// What became of the files of a run, each counted once.
struct RunCounts {
  std::size_t converted = 0;  // texts written
  std::size_t unchanged = 0;  // texts already as they would be written
  std::size_t damaged = 0;    // programs cut short, their texts kept in part
  std::size_t skipped = 0;    // files that are no programs
  std::size_t failed = 0;
};

// "Converted 812 programs, skipped 3,120 other files, 2 failed", with
// "N unchanged" and "N damaged, kept in part" after the programs where
// there are any.
std::string SummaryText(const RunCounts& counts);

}  // namespace gleantxt
