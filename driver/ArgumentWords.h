#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gleantxt {

// A word of the command line in the upper case every comparison and every
// message uses, and as it was typed: a new file is created in the user's
// case, which upper case would lose on a case-sensitive file system.
struct Word {
  std::string upper;
  std::string typed;
};

// One word for each argument of the program, as today's hosts hand them
// over: blanks and tabs at an argument's ends are dropped and blanks inside
// stay in the word. An argument that holds nothing else is an empty word
// all the same: a script's unset "$name" is a name left out, not no word.
std::vector<Word> ArgumentWords(const std::vector<std::string>& arguments);

}  // namespace gleantxt
