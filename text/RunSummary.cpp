/*
 * Builds the one-line summary of a run: SummaryText joins the counts in a fixed order, each spelt
 * by GroupedCount, and leaves out unchanged and damaged when they are zero.
 */
#include "text/RunSummary.h"

#include <string_view>

namespace gleantxt {

namespace {

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return GroupedCount(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string GroupedCount(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 3120 gets one at i = 1, while
    // 120 gets none because i = 0 is passed over.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SummaryText(const RunCounts& counts) {
  std::string text = "Converted ";
  text += Counted(counts.converted, "program", "programs");
  if (counts.unchanged > 0) text += ", " + GroupedCount(counts.unchanged) + " unchanged";
  if (counts.damaged > 0) text += ", " + GroupedCount(counts.damaged) + " damaged, kept in part";
  text += ", skipped ";
  text += Counted(counts.skipped, "other file", "other files");
  text += ", ";
  text += GroupedCount(counts.failed);
  text += " failed";
  return text;
}

}  // namespace gleantxt
