// Real git with the README's filter: programs stored as their texts and
// checked out as programs again, so that git shows, diffs and merges them
// as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

// Each test drives the installed git in a temporary repository that routes files under psion/
// through the built program: clean turns a program into text on add, smudge turns the text back on
// checkout. SetUp initialises the repository and its settings, and the tests then commit and
// compare what git stores, shows, diffs or merges with the expected bytes or with TextOf of the
// expected lines. Git commands go through Git, which also fails the test on a nonzero exit status.
const std::vector<std::string> kLines = {"PROC main:", "\tLOCAL a%", "\ta%=1", "\tPRINT a%", "\tGET", "ENDP", ""};

// Ends each line with a newline, the last included, so the empty last entry of kLines makes the
// text end in "ENDP\n\n".
std::string TextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class GitFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    if (UnderEmulator()) GTEST_SKIP() << "git runs the host's program";
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git here";
    Init(dir_.path());
  }

  // The recipe of the README, with this build's program.
  static std::vector<std::string> Recipe() {
    // Git hands a filter command to a shell; the quotes keep a path with blanks one word.
    const std::string program = "'" + ProgramPath() + "'";
    // Flags and settings alternate: Init reads the odd entries, while a clone takes the whole list
    // before its subcommand. With required=true a failing filter is an error instead of letting
    // the content through unchanged.
    return {"-c", "filter.opl.clean=" + program + " --stdout", "-c",
            "filter.opl.smudge=" + program + " --to-program --stdout", "-c", "filter.opl.required=true"};
  }

  void Init(const std::filesystem::path& where) {
    Git(where, {"init", "-q", "-b", "main"});
    Git(where, {"config", "user.name", "Test"});
    Git(where, {"config", "user.email", "test@example.invalid"});
    const std::vector<std::string> recipe = Recipe();
    for (std::size_t i = 1; i < recipe.size(); i += 2) {
      const std::string& setting = recipe[i];
      // Only the first '=' splits, so one inside the program's path stays in the value.
      const std::size_t equals = setting.find('=');
      Git(where, {"config", setting.substr(0, equals), setting.substr(equals + 1)});
    }
  }

  // The arguments must not be empty, as the failure message reads the first. A failure is recorded
  // without ending the test, and the result is still returned.
  RunResult Git(const std::filesystem::path& where, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"git", "-c", "core.pager=cat"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult result = RunCommand(command, where, {.input = "", .timeoutSeconds = 30});
    EXPECT_EQ(result.exitStatus, 0) << "git " << arguments.front() << ": " << result.errors;
    return result;
  }
  RunResult Git(const std::vector<std::string>& arguments) { return Git(dir_.path(), arguments); }

  void Commit(const std::string& message) {
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", message});
  }

  std::string TextOfFile(const std::filesystem::path& path) {
    return RunGleantxt({"--stdout", path.string()}, dir_.path()).output;
  }

  void SetUpRepository() {
    // The attributes must exist before the add in Commit, or the program would be stored as raw
    // bytes.
    dir_.Write(".gitattributes", "psion/** filter=opl\n");
    Put(dir_.path(), "psion/Music", programs::Program(kLines));
    Commit("Music");
  }

  TempDir dir_;
};

TEST_F(GitFilterTest, AProgramIsStoredAsItsTextAndAFreshCloneChecksOutAProgram) {
  SetUpRepository();
  // Showing a blob by path applies no smudge, so this is what clean stored.
  EXPECT_EQ(Git({"show", "HEAD:psion/Music"}).output, TextOf(kLines));
  EXPECT_EQ(Git({"status", "--porcelain"}).output, "");

  TempDir clone;
  // The checkout happens inside the clone command, before the copy has filter settings of its own,
  // so they go on the command line.
  std::vector<std::string> arguments = Recipe();
  arguments.insert(arguments.end(), {"clone", "-q", dir_.path().string(), "copy"});
  Git(clone.path(), arguments);
  const std::filesystem::path copy = clone / "copy";
  const std::string checkedOut = Slurp(copy / "psion/Music");
  // Only the first 16 bytes are compared directly; the rest is checked through its text.
  EXPECT_EQ(checkedOut.substr(0, 16), programs::Program(kLines).substr(0, 16));
  EXPECT_EQ(TextOfFile(copy / "psion/Music"), TextOf(kLines));
  // The clone's own settings, for what git does there next.
  Init(copy);
  EXPECT_EQ(Git(copy, {"status", "--porcelain"}).output, "");
}

// A backup holds Word documents and pictures among its programs: the
// clean stores them as they are, and the checkout gives them back so.
TEST_F(GitFilterTest, AFreshCloneGivesBackTheOtherPsionFilesAsTheyWere) {
  // The explicit length keeps the zero bytes, where a plain C string would end. The literal is
  // split because the D of "Dear" would otherwise be read as part of the hex escape.
  const std::string letter("\x37\x00\x00\x10\x6D\x00\x00\x10\x7F\x00\x00\x10" "Dear Sir\x06Regards\x06", 28);
  const std::string picture("\x37\x00\x00\x10\x42\x00\x00\x10\x00\x00\x00\x00\x10\x00\xFF", 15);
  dir_.Write(".gitattributes", "psion/** filter=opl\n");
  Put(dir_.path(), "psion/Letter", letter);
  Put(dir_.path(), "psion/Picture.mbm", picture);
  Commit("documents");
  EXPECT_EQ(Git({"show", "HEAD:psion/Letter"}).output, letter);

  TempDir clone;
  std::vector<std::string> arguments = Recipe();
  arguments.insert(arguments.end(), {"clone", "-q", dir_.path().string(), "copy"});
  Git(clone.path(), arguments);
  EXPECT_EQ(Slurp(clone / "copy/psion/Letter"), letter);
  EXPECT_EQ(Slurp(clone / "copy/psion/Picture.mbm"), picture);
}

TEST_F(GitFilterTest, DiffShowsTheChangedLineAsTextWithoutATextconv) {
  SetUpRepository();
  std::vector<std::string> changed = kLines;
  changed[3] = "\tPRINT a%*2";
  Put(dir_.path(), "psion/Music", programs::Program(changed));
  const RunResult diff = Git({"diff"});
  // The leading newline and the adjacent lines prove that one removed line is followed directly by
  // its replacement.
  EXPECT_NE(diff.output.find("\n-\tPRINT a%\n+\tPRINT a%*2\n"), std::string::npos) << diff.output;
  EXPECT_EQ(diff.output.find("Binary files"), std::string::npos) << diff.output;
}

TEST_F(GitFilterTest, TwoBranchesChangingDifferentLinesMergeIntoAProgramWithBoth) {
  SetUpRepository();
  Git({"checkout", "-q", "-b", "other"});
  std::vector<std::string> other = kLines;
  other[1] = "\tLOCAL a%,b%";
  Put(dir_.path(), "psion/Music", programs::Program(other));
  Commit("other");
  Git({"checkout", "-q", "main"});
  // Starts from kLines again, so this side lacks the other branch's change. Entries 1 and 4
  // differ, and the untouched 2 and 3 between them let git merge without a conflict.
  std::vector<std::string> mine = kLines;
  mine[4] = "\tGET :PRINT \"bye\"";
  Put(dir_.path(), "psion/Music", programs::Program(mine));
  Commit("mine");
  Git({"merge", "-q", "--no-edit", "other"});
  std::vector<std::string> both = kLines;
  both[1] = other[1];
  both[4] = mine[4];
  const std::filesystem::path merged = dir_ / "psion/Music";
  EXPECT_EQ(Slurp(merged).substr(0, 16), programs::Program(kLines).substr(0, 16));
  EXPECT_EQ(TextOfFile(merged), TextOf(both));
  EXPECT_EQ(Git({"show", "HEAD:psion/Music"}).output, TextOf(both));
  EXPECT_EQ(Git({"status", "--porcelain"}).output, "");
}

}  // namespace
}  // namespace gleantxt::e2e
