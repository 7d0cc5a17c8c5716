/*
 * Turns a program's name into its text's name and back by exchanging or cutting the ending; a
 * ".OPL" once replaced is not restored on the way back.
 */
#include "format/TextNames.h"

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// Must stay in upper case, as TextName folds only the name's own ending before comparing.
constexpr std::string_view kProgramEnding = ".OPL";
constexpr std::string_view kTextEnding = ".txt";

}  // namespace

std::string TextName(std::string_view programName) {
  std::string_view stem = programName;
  if (stem.size() > kProgramEnding.size()) {
    const std::string_view ending = stem.substr(stem.size() - kProgramEnding.size());
    if (UpperCased(ending) == kProgramEnding) stem.remove_suffix(kProgramEnding.size());
  }
  return std::string(stem) + std::string(kTextEnding);
}

std::optional<std::string> ProgramName(std::string_view textName) {
  // Its last component must hold more than the ending.
  const std::size_t separator = textName.find_last_of('/');
  // Counts the bytes after the last slash: "a/.txt" leaves 4, no more than the ending, so it gives
  // nothing.
  const std::size_t last = separator == std::string_view::npos ? textName.size() : textName.size() - separator - 1;
  if (last <= kTextEnding.size()) return std::nullopt;
  const std::string_view ending = textName.substr(textName.size() - kTextEnding.size());
  // Both sides are folded because kTextEnding is spelt in lower case.
  if (UpperCased(ending) != UpperCased(kTextEnding)) return std::nullopt;
  return std::string(textName.substr(0, textName.size() - kTextEnding.size()));
}

std::string ProgramTargetName(std::string_view textName, bool named) {
  if (std::optional<std::string> program = ProgramName(textName)) return *program;
  // "notes.md" stays "notes.md" when named, else becomes empty.
  return named ? std::string(textName) : std::string();
}

}  // namespace gleantxt
