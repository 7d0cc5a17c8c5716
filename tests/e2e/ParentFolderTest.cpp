// A ".." in a name, as each form takes it: the forms of today's tools have
// the kernel resolve it, as ls and cp do, so that after a missing name it
// is no folder at all and after a symbolic link it is the parent of the
// link's target; the DOS form has the kernel resolve it too wherever what
// stands before it is there, and keeps DOS's rule, which takes the
// component before it away on the name, where that is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

struct ParentCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string errors;
  // The file, of the fixture, whose text standard output holds; none: it is empty.
  std::string outputOf;
  // Every file the run made, below the folder it runs in.
  std::set<std::string> made;
};

void PrintTo(const ParentCase& c, std::ostream* out) { *out << c.name; }

class ParentFolderTest : public testing::TestWithParam<ParentCase> {};

// psion/link leads to far/inner, whose parent holds the program Far and a
// text; gone is nowhere, and so is where the link nowhere leads.
TEST_P(ParentFolderTest, IsTheKernelsInTodaysFormsAndTheNamesInTheDosForm) {
  if (UnderEmulator()) GTEST_SKIP() << "Windows takes a '..' on the name, and the links are POSIX's";
  const ParentCase& c = GetParam();
  TempDir dir;
  Put(dir.path(), "psion/Music", programs::Program({"PROC music:", "ENDP", ""}));
  Put(dir.path(), "far/Far", programs::Program({"PROC far:", "ENDP", ""}));
  fs::create_directories(dir / "far/inner");
  fs::create_directory_symlink("../far/inner", dir / "psion/link");
  fs::create_directory_symlink("gone", dir / "nowhere");
  const RunResult text = RunGleantxt({"--stdout", "psion/Music"}, dir.path());
  ASSERT_EQ(text.exitStatus, 0);
  dir.Write("music.txt", text.output);
  dir.Write("far/far.txt", text.output);
  const std::map<std::string, std::string> before = Tree(dir.path());

  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  const std::string expected = c.outputOf.empty() ? "" : RunGleantxt({"--stdout", c.outputOf}, dir.path()).output;
  EXPECT_EQ(result.output, expected);
  std::set<std::string> made;
  for (const auto& [name, bytes] : Tree(dir.path())) {
    if (!before.contains(name)) made.insert(name);
  }
  EXPECT_EQ(made, c.made);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ParentFolderTest,
    testing::Values(
        ParentCase{"TreeAfterAMissingName", {"-t", "out", "gone/.."}, 76,
                   "Error 76 - Path not found - gone/..\nNo program found\n", "", {}},
        ParentCase{"TreeThroughALink", {"-t", "out", "psion/link/.."}, 0, "", "", {"out/Far.txt"}},
        ParentCase{"TreeFileThroughALink", {"-t", "out", "psion/link/../Far"}, 0, "", "", {"out/Far.txt"}},
        // One folder under two names is walked once.
        ParentCase{"TreeNamedTwiceThroughALink", {"-t", "out", "far", "psion/link/../../far"}, 0, "", "",
                   {"out/far/Far.txt"}},
        ParentCase{"TargetAfterAMissingName", {"-t", "gone/../out", "psion"}, 76,
                   "Error 76 - Path not found - gone/../out\n", "", {}},
        ParentCase{"TargetThroughALink", {"-t", "psion/link/../out", "psion/Music"}, 0, "", "", {"far/out/Music.txt"}},
        ParentCase{"StdoutAfterAMissingName", {"--stdout", "gone/../psion/Music"}, 76,
                   "Error 76 - Path not found - gone/../psion/Music\n", "", {}},
        ParentCase{"StdoutThroughALink", {"--stdout", "psion/link/../Far"}, 0, "", "far/Far", {}},
        ParentCase{"ToProgramAfterAMissingName", {"-r", "music.txt", "gone/../Made"}, 76,
                   "Error 76 - Path not found - gone/../Made\n", "", {}},
        ParentCase{"ToProgramThroughALink", {"-r", "music.txt", "psion/link/../Made"}, 0, "", "", {"far/Made"}},
        ParentCase{"TextThroughALink", {"-r", "psion/link/../far.txt", "Made"}, 0, "", "", {"Made"}},
        // DOS's rule where the name is missing: "gone\.." is where the name
        // began; the kernel's where it is there, a link's parent its target's.
        ParentCase{"DosFormOnTheName", {"gone/../psion/Music", "music.dos"}, 0, "", "", {"music.dos"}},
        ParentCase{"DosFormDestinationThroughALink", {"psion/Music", "psion/link/../made.txt"}, 0, "", "",
                   {"far/made.txt"}},
        // The text there is replaced; none is made beside the link.
        ParentCase{"DosFormReplacesThroughALink", {"psion/Music", "psion/link/../far.txt"}, 0, "", "", {}},
        // The source under another name and case: no second file is made.
        ParentCase{"DosFormSourceAgainThroughALink", {"far/Far", "psion/link/../FAR"}, 55,
                   "File already open - FAR/FAR\r\n", "", {}},
        ParentCase{"DosFormSourceThroughALink", {"psion/link/../Far", "far.dos"}, 0, "", "", {"far.dos"}},
        ParentCase{"DosFormMissingNameAfterALink", {"psion/Music", "psion/link/gone/../../made.txt"}, 0, "", "",
                   {"far/made.txt"}},
        ParentCase{"DosFormSourceMissingNameAfterALink", {"psion/link/gone/../../Far", "far.dos"}, 0, "", "",
                   {"far.dos"}},
        // Where the kernel has no folder to go up from, a file or a link that
        // leads nowhere, DOS's rule takes the name away, as DOS did.
        ParentCase{"DosFormAfterAFile", {"psion/Music", "music.txt/../made.txt"}, 0, "", "", {"made.txt"}},
        ParentCase{"DosFormSourceAfterAFile", {"music.txt/../psion/Music", "music.dos"}, 0, "", "", {"music.dos"}},
        ParentCase{"DosFormLinkToNowhere", {"psion/Music", "nowhere/../made.txt"}, 0, "", "", {"made.txt"}}),
    [](const testing::TestParamInfo<ParentCase>& info) { return std::string(info.param.name); });

// The target named through a link and a '..', the source through the link
// alone: one folder under two names, which the walk still never enters,
// run after run, both ways.
TEST(ParentFolderEndToEnd, TheTargetUnderAnotherNameIsNeverWalked) {
  if (UnderEmulator()) GTEST_SKIP() << "the links are POSIX's";
  TempDir dir;
  Put(dir.path(), "real/psion/Music", programs::Program({"PROC music:", "ENDP", ""}));
  fs::create_directory_symlink("real", dir / "base");
  const std::vector<std::string> toText = {"-v", "-t", "base/psion/../out", "base"};
  ASSERT_EQ(RunGleantxt(toText, dir.path()).exitStatus, 0);
  const RunResult again = RunGleantxt(toText, dir.path());
  EXPECT_EQ(again.errors,
            "base/psion/Music -> base/psion/../out/base/psion/Music.txt, unchanged\n"
            "Converted 0 programs, 1 unchanged, skipped 0 other files, 0 failed\n");
  EXPECT_EQ(again.exitStatus, 0);
  const std::vector<std::string> toProgram = {"-v", "-r", "-t", "base/psion/../out", "base"};
  const RunResult back = RunGleantxt(toProgram, dir.path());
  EXPECT_EQ(back.errors,
            "Skipped - base/psion/Music: not a NAME.txt text\n"
            "No program found - base\n"
            "Converted 0 programs, skipped 1 other file, 0 failed\n");
  EXPECT_EQ(back.exitStatus, 95);
  EXPECT_EQ(Tree(dir / "real/out"), (std::map<std::string, std::string>{
                                       {"base/psion/Music.txt", "PROC music:\nENDP\n\n"}}));
}

}  // namespace
}  // namespace gleantxt::e2e
