// Where a program's text goes: its own name, its case kept, ".opl" in any
// case made ".txt".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/TextNames.h"

namespace gleantxt {
namespace {

TEST(TextNamesTest, KeepsTheNameAndMakesItsEndingTxt) {
  struct Case {
    std::string program;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Music", "Music.txt"},
      {"TESTOPX.OPL", "TESTOPX.txt"},
      {"dialog.opl", "dialog.txt"},
      {"Mixed.OpL", "Mixed.txt"},
      {"My Prog", "My Prog.txt"},
      {"sub/deep/Name.OPL", "sub/deep/Name.txt"},
      {"archive.opl.bak", "archive.opl.bak.txt"},
      {"Notes.txt", "Notes.txt.txt"},
      {".opl", ".opl.txt"},
      {"x.opl", "x.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextName(c.program), c.text) << c.program;
}

}  // namespace
}  // namespace gleantxt
