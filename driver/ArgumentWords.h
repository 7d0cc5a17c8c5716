#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/Word.h"

namespace gleantxt {

// One word for each argument of the program, as today's hosts hand them
// over: blanks and tabs at an argument's ends are dropped and blanks inside
// stay in the word. An argument that holds nothing else is an empty word
// all the same: a script's unset "$name" is a name left out, not no word.
std::vector<Word> ArgumentWords(const std::vector<std::string>& arguments);

}  // namespace gleantxt
