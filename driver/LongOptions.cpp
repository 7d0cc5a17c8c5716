/*
 * Finds a long option by comparing the word with each table row, exactly as spelled, so callers
 * must upper-case it first.
 */
#include "driver/LongOptions.h"

#include <array>

namespace gleantxt {

namespace {

constexpr std::array kLongOptions = {
    LongOptionRow{"--HELP", LongOption::kHelp},
    LongOptionRow{"-H", LongOption::kHelp},
    LongOptionRow{"--VERSION", LongOption::kVersion},
    LongOptionRow{"--UTF8", LongOption::kUtf8},
};

}  // namespace

std::optional<LongOption> FindLongOption(std::string_view upperWord) {
  for (const LongOptionRow& row : kLongOptions) {
    // Only the whole word matches: "--UTF8=1" finds no row.
    if (row.name == upperWord) return row.option;
  }
  return std::nullopt;
}

}  // namespace gleantxt
