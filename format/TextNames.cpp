#include "format/TextNames.h"

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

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

}  // namespace gleantxt
