/*
 * Trims each argument and keeps it both upper cased and as typed, in the arguments' order.
 */
#include "driver/ArgumentWords.h"

#include "text/AsciiCase.h"

namespace gleantxt {

std::vector<Word> ArgumentWords(const std::vector<std::string>& arguments) {
  constexpr std::string_view kBlanks = " \t";
  std::vector<Word> words;
  for (std::string_view argument : arguments) {
    const std::size_t first = argument.find_first_not_of(kBlanks);
    // A substr from npos would throw, hence the empty view; " a b " has first 1, last 3, length 3.
    const std::string_view typed =
        first == std::string_view::npos ? std::string_view{}
                                        : argument.substr(first, argument.find_last_not_of(kBlanks) - first + 1);
    words.push_back(Word{UpperCased(typed), std::string(typed)});
  }
  return words;
}

}  // namespace gleantxt
