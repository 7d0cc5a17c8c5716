// The target-folder form on a tree laid out as users keep their backups:
// two backup folders with the same names inside, the target folder inside
// a source, the names a shell hands over (".", "..", a trailing "/", an
// unset variable). Each case runs the real program and compares the tree it
// leaves, its messages and its status, byte for byte.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHello = programs::Program({"PROC hello:", "\tPRINT \"Hello\"", "ENDP"});
const std::string kMusic1999 = programs::Program({"PROC music:", "\tBEEP 5,300", "ENDP"});
const std::string kMusic2001 = programs::Program({"PROC music:", "\tBEEP 8,200", "ENDP"});

// A program cut short in its third line, as old backups hold them.
std::string Damaged() {
  const std::string whole = programs::Program({"PROC old:", "\tPRINT 1", "\tPRINT 2", "ENDP"});
  return whole.substr(0, whole.find("PRINT 2") + 3);
}
// The identifiers of the translator's output and of a Word document, then
// bytes of their own.
const std::string kTranslated("\x37\x00\x00\x10\x73\x00\x00\x10\x68\x01\x00\x10\x4F\x50\x4C\x4F", 16);
const std::string kLetter("\x37\x00\x00\x10\x6D\x00\x00\x10\x7F\x00\x00\x10\x00\x12\x34\x56" "Dear Sir\x06", 25);

// Two backups of one machine, the same folders and names in each, with
// what backups hold beside programs; and a folder of notes.
void MakeBackups(const fs::path& root) {
  Put(root, "backup-1999/System/Apps/Hello/Hello", kHello);
  Put(root, "backup-1999/System/Apps/Hello/Hello.app", kTranslated);
  Put(root, "backup-1999/Documents/Music", kMusic1999);
  Put(root, "backup-1999/Documents/Letter", kLetter);
  if (!UnderEmulator()) {
    mkfifo((root / "backup-1999/Documents/pipe").c_str(), 0600);
    fs::create_symlink("nowhere", root / "backup-1999/Documents/gone");
  }
  Put(root, "backup-2001/Documents/Music", kMusic2001);
  Put(root, "backup-2001/Documents/Old", Damaged());
  Put(root, "notes/readme.txt", "notes kept beside the backups\n");
}

const std::string kKept =
    "Source ends before its stated length - backup-2001/Documents/Old: text kept as far as the program goes\n";

const std::string kHelloText = "PROC hello:\n\tPRINT \"Hello\"\nENDP\n";
const std::string kMusic1999Text = "PROC music:\n\tBEEP 5,300\nENDP\n";
const std::string kMusic2001Text = "PROC music:\n\tBEEP 8,200\nENDP\n";

struct TreeCase {
  const char* name;
  std::string directory;  // where it runs, below the temporary folder
  std::vector<std::string> arguments;
  int status;
  std::string errors;
  // Every file below the folder `written` after the run, with its bytes.
  std::string written;
  std::map<std::string, std::string> files;
};

// A case shows as its name where a test reports it.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class BackupTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(BackupTreeTest, KeepsTheTreeAsCpWould) {
  const TreeCase& c = GetParam();
  TempDir dir;
  MakeBackups(dir.path());
  const RunResult result = RunGleantxt(c.arguments, dir.path() / c.directory);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Tree(dir.path() / c.written), c.files);
}

const std::map<std::string, std::string> kBoth = {
    {"backup-1999/System/Apps/Hello/Hello.txt", kHelloText},
    {"backup-1999/Documents/Music.txt", kMusic1999Text},
    {"backup-2001/Documents/Music.txt", kMusic2001Text},
    {"backup-2001/Documents/Old.txt", "PROC old:\n\tPRINT 1\n"},
};
const std::map<std::string, std::string> k1999Contents = {
    {"System/Apps/Hello/Hello.txt", kHelloText},
    {"Documents/Music.txt", kMusic1999Text},
};
const std::map<std::string, std::string> k1999 = {
    {"backup-1999/System/Apps/Hello/Hello.txt", kHelloText},
    {"backup-1999/Documents/Music.txt", kMusic1999Text},
};

INSTANTIATE_TEST_SUITE_P(
    Trees, BackupTreeTest,
    testing::Values(
        TreeCase{"EachNamedFolderKeepsItsName", "", {"-t", "out", "backup-1999", "backup-2001"}, 81, kKept, "out", kBoth},
        TreeCase{"ATrailingSeparatorChangesNothing", "", {"-t", "out", "backup-1999/"}, 0, "", "out", k1999},
        TreeCase{"ADotAtTheEndGivesTheContents", "", {"-t", "out", "backup-1999/."}, 0, "", "out", k1999Contents},
        TreeCase{"DotDotGivesTheContents", "backup-1999/Documents", {"-t", "../../out", ".."}, 0, "", "out",
                 k1999Contents},
        // The working directory holds the target: its texts are not walked.
        TreeCase{"DotGivesTheContentsAndSkipsTheTarget", "", {"-t", "out", "."}, 81,
                 "Source ends before its stated length - ./backup-2001/Documents/Old: text kept as far as the program "
                 "goes\n",
                 "out", kBoth},
        TreeCase{"TheSameSourceTwiceIsConvertedOnce", "", {"-t", "out", "backup-1999", "./backup-1999/", "backup-1999"},
                 0, "", "out", k1999},
        TreeCase{"AFolderAndAFileInItEachGiveTheirText", "", {"-t", "out", "backup-1999", "backup-2001/Documents/Music"},
                 0, "", "out",
                 {{"backup-1999/System/Apps/Hello/Hello.txt", kHelloText},
                  {"backup-1999/Documents/Music.txt", kMusic1999Text},
                  {"Music.txt", kMusic2001Text}}},
        // Nothing is written into the working directory either.
        TreeCase{"AnEmptyTargetIsNoName", "", {"-t", "", "backup-2001"}, 64, "Bad file name - \r\n", "backup-2001",
                 {{"Documents/Music", kMusic2001}, {"Documents/Old", Damaged()}}},
        TreeCase{"AFolderWithoutProgramsIsSaidByName", "", {"-t", "out", "backup-2001/Documents/Music", "notes"}, 0,
                 "No program found - notes\n", "out", {{"Music.txt", kMusic2001Text}}},
        TreeCase{"NoProgramAtAllMakesNoTarget", "", {"-t", "out", "notes"}, 95, "No program found - notes\n", "out",
                 {}},
        TreeCase{"NoProgramNamedMakesNoTarget", "", {"-t", "out", "notes/readme.txt"}, 83,
                 "Not a Program editor file - notes/readme.txt\nNo program found\n", "out", {}},
        TreeCase{"TheTargetsParentMustBeThere", "", {"-t", "new/out", "backup-1999"}, 76,
                 "Error 76 - Path not found - new/out\n", "new", {}},
        // The second named as typed, as every refused option is.
        TreeCase{"TwoTargetsAreRefused", "", {"-t", "out", "--target-directory", "other", "backup-1999"}, 78,
                 "Invalid switch - --target-directory other (-t given twice)\r\n", "out", {}},
        TreeCase{"TwoShortTargetsAreRefused", "", {"-t", "out", "-tother", "backup-1999"}, 78,
                 "Invalid switch - -tother (-t given twice)\r\n", "out", {}},
        // Options after -t DIR are options still, a value with its own, none
        // a source.
        TreeCase{"OptionsAfterTheTargetAreNoSources", "", {"-t", "out", "-j", "2", "--utf8", "backup-1999"}, 0, "",
                 "out", k1999}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// Every file the walk meets is told with what became of it, and why it
// was skipped.
// Either way, a run that finds nothing to convert at all makes no DIR and
// ends with 95: the way back says only each folder's line, its texts being
// found by their names.
TEST(BackupTreeEndToEnd, NothingToConvertEitherWayMakesNoTargetAndEnds95) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {{"-t", "out", "notes"}, "No program found - notes\n"},
      {{"-r", "-t", "out", "backup-2001"}, "No program found - backup-2001\n"},
      {{"--to-program", "-t", "out", "empty", "backup-2001/Documents"},
       "No program found - backup-2001/Documents\nNo program found - empty\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeBackups(dir.path());
    fs::create_directory(dir.path() / "empty");
    const RunResult result = RunGleantxt(c.arguments, dir.path());
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.errors, c.errors) << shown;
    EXPECT_EQ(result.exitStatus, 95) << shown;
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_FALSE(fs::exists(dir.path() / "out")) << shown;
  }
}

TEST(BackupTreeEndToEnd, VerboseSaysWhyEachFileWasSkipped) {
  TempDir dir;
  MakeBackups(dir.path());
  const RunResult result = RunGleantxt({"-v", "-t", "out", "backup-1999", "backup-2001", "notes"}, dir.path());
  std::string expected =
      "Skipped - backup-1999/Documents/Letter: Psion document of another application (Word)\n"
      "backup-1999/Documents/Music -> out/backup-1999/Documents/Music.txt\n";
  if (!UnderEmulator()) {
    expected +=
        "Skipped - backup-1999/Documents/gone: link not followed\n"
        "Skipped - backup-1999/Documents/pipe: device or pipe\n";
  }
  expected +=
      "backup-1999/System/Apps/Hello/Hello -> out/backup-1999/System/Apps/Hello/Hello.txt\n"
      "Skipped - backup-1999/System/Apps/Hello/Hello.app: translated program\n"
      "backup-2001/Documents/Music -> out/backup-2001/Documents/Music.txt\n" +
      kKept +
      "Skipped - notes/readme.txt: not a Psion file\n"
      "No program found - notes\n"
      "Converted 3 programs, 1 damaged, kept in part, skipped " +
      std::string(UnderEmulator() ? "3" : "5") + " other files, 0 failed\n";
  EXPECT_EQ(result.errors, expected);
  EXPECT_EQ(result.exitStatus, 81);
  EXPECT_EQ(Tree(dir.path() / "out"), kBoth);
}

// Each file below the folder with what tells whether it was written again:
// its inode and its time of change.
std::map<std::string, std::pair<ino_t, std::int64_t>> Stamps(const fs::path& root) {
  std::map<std::string, std::pair<ino_t, std::int64_t>> stamps;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) != 0) ADD_FAILURE() << entry.path();
    const std::int64_t nanoseconds = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    stamps[fs::relative(entry.path(), root).generic_string()] = {status.st_ino, nanoseconds};
  }
  return stamps;
}

// A second run over the same backup finds every text as it would write it,
// in either form, and leaves each file and folder as it was; under Wine
// too, whose files the host sees as its own.
TEST(BackupTreeEndToEnd, ASecondRunRewritesNothing) {
  for (const std::vector<std::string>& form : {std::vector<std::string>{}, std::vector<std::string>{"--dos"}}) {
    TempDir dir;
    MakeBackups(dir.path());
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"-v", "-t", "out", "backup-1999", "backup-2001"});
    const RunResult first = RunGleantxt(arguments, dir.path());
    EXPECT_EQ(first.exitStatus, 81) << first.errors;
    const auto before = Stamps(dir.path() / "out");
    const auto texts = Tree(dir.path() / "out");
    const RunResult second = RunGleantxt(arguments, dir.path());
    EXPECT_EQ(second.exitStatus, 81);
    EXPECT_EQ(Stamps(dir.path() / "out"), before);
    EXPECT_EQ(Tree(dir.path() / "out"), texts);
    std::string expected =
        "Skipped - backup-1999/Documents/Letter: Psion document of another application (Word)\n"
        "backup-1999/Documents/Music -> out/backup-1999/Documents/Music.txt, unchanged\n";
    if (!UnderEmulator()) {
      expected +=
          "Skipped - backup-1999/Documents/gone: link not followed\n"
          "Skipped - backup-1999/Documents/pipe: device or pipe\n";
    }
    expected +=
        "backup-1999/System/Apps/Hello/Hello -> out/backup-1999/System/Apps/Hello/Hello.txt, unchanged\n"
        "Skipped - backup-1999/System/Apps/Hello/Hello.app: translated program\n"
        "backup-2001/Documents/Music -> out/backup-2001/Documents/Music.txt, unchanged\n" +
        kKept + "Converted 0 programs, 3 unchanged, 1 damaged, kept in part, skipped " +
        std::string(UnderEmulator() ? "2" : "4") + " other files, 0 failed\n";
    EXPECT_EQ(second.errors, expected);
  }
}

// The DOS form too leaves a destination that already holds its text as it
// was, in either line form; one that differs is replaced as ever.
TEST(BackupTreeEndToEnd, TheDosFormRewritesNothingForNothing) {
  for (const std::vector<std::string>& form : {std::vector<std::string>{}, std::vector<std::string>{"--utf8"}}) {
    TempDir dir;
    MakeBackups(dir.path());
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"backup-1999/Documents/Music", "music.txt"});
    ASSERT_EQ(RunGleantxt(arguments, dir.path()).exitStatus, 0);
    const auto before = Stamps(dir.path());
    const std::string text = dir.Read("music.txt");
    const RunResult again = RunGleantxt(arguments, dir.path());
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(Stamps(dir.path()).at("music.txt"), before.at("music.txt"));
    EXPECT_EQ(dir.Read("music.txt"), text);
    // A byte more than the text: replaced, and whole.
    dir.Write("music.txt", text + "x");
    EXPECT_EQ(RunGleantxt(arguments, dir.path()).exitStatus, 0);
    EXPECT_EQ(dir.Read("music.txt"), text);
    EXPECT_NE(Stamps(dir.path()).at("music.txt").first, before.at("music.txt").first);
  }
}

// An old text is kept only when it is the new one byte for byte: one that
// is longer, shorter or different anywhere is written anew, and whole.
TEST(BackupTreeEndToEnd, AnOldTextThatDiffersAnywhereIsWrittenAnew) {
  const std::string text = kMusic2001Text;
  struct Case {
    const char* name;
    std::string old;
    bool kept;
  };
  const Case cases[] = {
      {"the same", text, true},
      {"a byte more", text + "x", false},
      {"a byte less", text.substr(0, text.size() - 1), false},
      {"empty", "", false},
      {"one byte changed", "PROC music:\n\tBEEP 8,201\nENDP\n", false},
      {"its first byte changed", "Q" + text.substr(1), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Put(dir.path(), "psion/Music", kMusic2001);
    Put(dir.path(), "out/psion/Music.txt", c.old);
    const auto before = fs::last_write_time(dir.path() / "out/psion/Music.txt");
    const RunResult result = RunGleantxt({"-v", "-t", "out", "psion"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(dir.Read("out/psion/Music.txt"), text) << c.name;
    EXPECT_EQ(Tree(dir.path() / "out").size(), 1u) << c.name << ": no replacement is left";
    if (c.kept) {
      EXPECT_EQ(fs::last_write_time(dir.path() / "out/psion/Music.txt"), before) << c.name;
      EXPECT_EQ(result.errors,
                "psion/Music -> out/psion/Music.txt, unchanged\n"
                "Converted 0 programs, 1 unchanged, skipped 0 other files, 0 failed\n")
          << c.name;
    } else {
      EXPECT_EQ(result.errors,
                "psion/Music -> out/psion/Music.txt\n"
                "Converted 1 program, skipped 0 other files, 0 failed\n")
          << c.name;
    }
  }
}

// A target inside the source it converts is never walked, however many
// runs there are: a program planted there is not converted either.
TEST(BackupTreeEndToEnd, ATargetInsideTheSourceIsNeverReadBack) {
  TempDir dir;
  MakeBackups(dir.path());
  Put(dir.path(), "backup-1999/texts/Planted", kHello);
  for (int run = 0; run < 2; ++run) {
    const RunResult result = RunGleantxt({"-t", "backup-1999/texts", "backup-1999"}, dir.path());
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(Tree(dir.path() / "backup-1999/texts"),
              (std::map<std::string, std::string>{{"Planted", kHello},
                                                  {"backup-1999/System/Apps/Hello/Hello.txt", kHelloText},
                                                  {"backup-1999/Documents/Music.txt", kMusic1999Text}}));
  }
}

}  // namespace
}  // namespace gleantxt::e2e
