#pragma once
// A word of the command line, a name above all, in the upper case every
// comparison and every message uses, and as it was typed: a new file is
// created in the user's case, which upper case would lose on a
// case-sensitive file system.

#include <string>

namespace gleantxt {

struct Word {
  std::string upper;
  std::string typed;
};

}  // namespace gleantxt
