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
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SummaryText(std::size_t converted, std::size_t skipped, std::size_t failed) {
  std::string text = "Converted ";
  text += Counted(converted, "program", "programs");
  text += ", skipped ";
  text += Counted(skipped, "other file", "other files");
  text += ", ";
  text += GroupedCount(failed);
  text += " failed";
  return text;
}

}  // namespace gleantxt
