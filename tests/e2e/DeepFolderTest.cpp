// A working directory deeper than the host takes in one path (PATH_MAX):
// relative names are found from it all the same.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/SourceFiles.h"

namespace gleantxt::e2e {
namespace {

const std::vector<std::string> kParagraphs = {"PROC main:", "  PRINT \"deep\"", "ENDP"};

struct DeepCase {
  const char* name;
  std::string run;  // the program's words after "$@", in the deep folder
  std::string errors;
  int exitStatus;
  bool written;  // whether out.txt holds the text afterwards
};

void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

class DeepFolderTest : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepFolderTest, ResolvesNamesFromTheWorkingDirectory) {
  if (UnderEmulator()) GTEST_SKIP() << "Wine's own paths stop at 32,767 characters and its folders at MAX_PATH";
  const DeepCase& c = GetParam();
  TempDir dir;
  dir.Write("src.opl", SourceOf(kParagraphs));
  // 25 folders of 200 characters: past 5,000 characters, beyond PATH_MAX.
  // The shell walks down one at a time, and takes the tree away again.
  const std::string script =
      "base=$PWD; i=0; while [ $i -lt 25 ]; do mkdir " + std::string(200, 'd') + " && cd " + std::string(200, 'd') +
      " || exit 99; i=$((i+1)); done; [ ${#PWD} -gt 5000 ] || exit 98; cp \"$base/src.opl\" here.opl; "
      "\"$@\" " + c.run + "; status=$?; [ -f out.txt ] && cp out.txt \"$base/got.txt\"; cd \"$base\" && rm -rf " +
      std::string(200, 'd') + "; exit $status";
  // bash, whose cd goes on relative where a path would be too long.
  std::vector<std::string> command = {"/bin/bash", "-c", script, "bash"};
  for (const std::string& word : ProgramCommand({})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(dir.Read("got.txt"), c.written ? LinesOf(kParagraphs) : "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeepFolderTest,
    testing::Values(DeepCase{"NewDestination", "here.opl out.txt", "", 0, true},
                    DeepCase{"ReplacedDestination", "here.opl out.txt && \"$@\" HERE.OPL out.txt", "", 0, true},
                    DeepCase{"MissingSource", "gone.opl out.txt", "File not found - GONE.OPL\r\n", 53, false},
                    DeepCase{"MissingFolder", "here.opl nodir/out.txt", "Error 76 - Path not found - NODIR/OUT.TXT\r\n",
                             76, false}),
    [](const testing::TestParamInfo<DeepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt::e2e
