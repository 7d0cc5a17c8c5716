#pragma once
// The long options of today's hosts, which no DOS switch has: one table, so
// that an option is added in one row and one case of the driver.

#include <optional>
#include <string_view>

namespace gleantxt {

enum class LongOption {
  kHelp,     // the help screen and the block for today's hosts
  kVersion,  // one line, the program's name and version
  kUtf8,     // the text in UTF-8, lines ended by LF
};

struct LongOptionRow {
  std::string_view name;  // in upper case: options match in any case
  LongOption option;
};

// The option a whole word names, if any.
std::optional<LongOption> FindLongOption(std::string_view upperWord);

}  // namespace gleantxt
