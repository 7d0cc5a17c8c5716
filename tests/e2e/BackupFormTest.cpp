// The target-folder form run for real on a folder laid out like a Psion
// backup: which files are converted, where each text goes and what it
// holds (the DOS form's text of the same program at its largest buffer,
// in either line form), what is refused, every message and status, and the
// same tree, messages and status for one conversion at a time or sixteen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/Samples.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old text\n";
const std::string kLongLine(100000, 'L');

// Programs with the editor's own bytes and Windows-1252 letters in them.
const std::map<std::string, std::string>& Programs() {
  static const std::map<std::string, std::string> programs = {
      {"Music", programs::Program({"PROC music:", "\tPRINT \"caf\xE9\x10ol\xE9\"", "ENDP", ""})},
      {"TESTOPX.OPL", programs::Program({"INCLUDE \"Const.oph\"", "PROC t:", "ENDP"})},
      {"sub/dialog", programs::Program({"PROC dialog:", "\tdINIT \"A \x93title\x94\"", "ENDP"})},
      {"My Dir/My Prog", programs::Program({"REM blanks in the name", "PROC p:", "ENDP"})},
      {"case/A.OPL", programs::Program({"PROC upper:", "ENDP"})},
      {"case/a.opl", programs::Program({"PROC lower:", "ENDP"})},
      {"long", programs::Program({"PROC long:", kLongLine, "ENDP"})},
      {"kept/Kept", programs::Program({"PROC kept:", "ENDP"})},
  };
  return programs;
}

// A backup with what a real one holds beside its programs.
void MakeBackup(const fs::path& root) {
  for (const auto& [name, bytes] : Programs()) Put(root / "psion", name, bytes);
  Put(root / "psion", "text.opl", "PROC main:\n\tPRINT \"kept as text\"\nENDP\n");
  Put(root / "psion", "ls", Slurp("/bin/ls"));
  if (!UnderEmulator()) fs::create_directory_symlink("..", root / "psion/sub/loop");
  // A text from before, and a program standing where a text would go.
  Put(root / "out", "psion/Music.txt", kOld);
  Put(root / "out", "psion/kept/Kept.txt", Programs().at("TESTOPX.OPL"));
}

// The DOS form's text of a program at its largest buffer.
std::string DosText(const fs::path& file, bool utf8) {
  std::vector<std::string> arguments = {"/B32767", file.filename().string(), "CONS:"};
  if (utf8) arguments.push_back("--utf8");
  const RunResult result = RunGleantxt(arguments, file.parent_path());
  EXPECT_EQ(result.exitStatus, 0) << file << result.errors;
  return result.output;
}

const std::string kErrors =
    "Two sources for one destination - psion/case/A.OPL, psion/case/a.opl\n"
    "File already exists - out/psion/kept/Kept.txt\n";

struct FormCase {
  const char* name;
  std::vector<std::string> options;
  bool utf8;
};

// A case shows as its name where a test reports it.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class BackupFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(BackupFormTest, ConvertsEveryProgramOfTheTreeAsTheDosFormWould) {
  const FormCase& c = GetParam();
  TempDir dir;
  MakeBackup(dir.path());
  std::vector<std::string> arguments = c.options;
  const bool targetNamed = std::any_of(arguments.begin(), arguments.end(),
                                       [](const std::string& word) { return word.starts_with("--target-directory"); });
  if (!targetNamed) arguments.insert(arguments.end(), {"-t", "out"});
  arguments.push_back("psion");
  const RunResult result = RunGleantxt(arguments, dir.path(), RunOptions{.input = "", .timeoutSeconds = 30});
  EXPECT_EQ(result.errors, kErrors);
  EXPECT_EQ(result.exitStatus, 84) << "the first failure in name order: case/ comes before kept/";
  EXPECT_EQ(result.output, "");

  std::map<std::string, std::string> expected;
  for (const std::string name : {"Music", "TESTOPX.OPL", "sub/dialog", "My Dir/My Prog", "case/A.OPL"}) {
    const std::string text = DosText(dir.path() / "psion" / name, c.utf8);
    std::string target = name;
    if (target.ends_with(".OPL")) target.resize(target.size() - 4);
    expected["psion/" + target + ".txt"] = text;
  }
  const std::string lineEnd = c.utf8 ? "\n" : "\r\n";
  expected["psion/long.txt"] = "PROC long:" + lineEnd + kLongLine + lineEnd + "ENDP" + lineEnd;
  expected["psion/kept/Kept.txt"] = Programs().at("TESTOPX.OPL");
  EXPECT_EQ(Tree(dir.path() / "out"), expected);
  EXPECT_NE(expected["psion/Music.txt"], kOld);
  EXPECT_EQ(dir.Read("psion/case/a.opl"), Programs().at("case/a.opl")) << "sources are only read";
}

INSTANTIATE_TEST_SUITE_P(Forms, BackupFormTest,
                         testing::Values(FormCase{"Utf8ByDefault", {}, true},
                                         FormCase{"Utf8Named", {"--utf8"}, true},
                                         FormCase{"DosBytes", {"--dos"}, false},
                                         FormCase{"OneAtATime", {"-j", "1"}, true},
                                         FormCase{"SixteenAtOnce", {"--jobs=16"}, true},
                                         FormCase{"LongOptionWithEquals", {"--target-directory=out"}, true}),
                         [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(BackupFormEndToEnd, OneOrSixteenAtOnceGiveTheSameTreeMessagesAndStatus) {
  TempDir one;
  TempDir sixteen;
  for (const TempDir* dir : {&one, &sixteen}) {
    MakeBackup(dir->path());
    // Many small programs, so that sixteen conversions really overlap.
    for (int i = 0; i < 300; ++i) {
      Put(dir->path() / "psion", "many/P" + std::to_string(i % 7) + "/" + std::to_string(i),
          programs::Program({"PROC p" + std::to_string(i) + ":", std::string(static_cast<std::size_t>(i * 13), 'x')}));
    }
  }
  const RunResult a = RunGleantxt({"-j", "1", "-v", "-t", "out", "psion"}, one.path(), {.input = "", .timeoutSeconds = 60});
  const RunResult b = RunGleantxt({"-j", "16", "-v", "-t", "out", "psion"}, sixteen.path(), {.input = "", .timeoutSeconds = 60});
  EXPECT_EQ(a.exitStatus, 84);
  EXPECT_EQ(b.exitStatus, a.exitStatus);
  EXPECT_EQ(b.errors, a.errors);
  EXPECT_EQ(Tree(sixteen.path() / "out"), Tree(one.path() / "out"));
  EXPECT_EQ(Tree(one.path() / "out").size(), 307u);
}

// Enough files for several windows, so that each window is walked while
// the one before converts and starts as that one's last files end: the
// same run as one at a time, also where a source lies in DIR and the texts
// go among the files still to be walked, and where files of the first
// window share their texts' names with files of the next and of later ones.
TEST(BackupFormEndToEnd, WindowsWalkedWhileOthersConvertGiveTheSameRun) {
  struct Form {
    std::vector<std::string> words;
    std::string told;  // a line the run must give
  };
  const std::vector<Form> forms = {
      {{"-t", "out", "psion"}, "psion/many/F15/P2499 -> "},
      {{"-t", "psion", "psion/many"}, "psion/many/F15/P2499 -> "},
      {{"-t", "out", "again/.", "psion/many/."},
       "Two sources for one destination - again/./F9/P9, psion/many/./F9/P9\n"},
  };
  for (const Form& form : forms) {
    TempDir one;
    TempDir sixteen;
    for (const TempDir* dir : {&one, &sixteen}) {
      MakeBackup(dir->path());
      for (int i = 0; i < 2500; ++i) {
        Put(dir->path() / "psion", "many/F" + std::to_string(i % 23) + "/P" + std::to_string(i),
            programs::Program({"PROC p" + std::to_string(i) + ":", "ENDP"}));
      }
      // Walked first, all in the first window; the files of psion/many whose
      // texts they would take come in the first, the second and the last.
      for (const std::string name : {"F0/P0", "F2/P2", "F9/P9"}) {
        Put(dir->path() / "again", name, programs::Program({"PROC again:", "ENDP"}));
      }
    }
    std::vector<std::string> atOnce = {"-v", "-j", "1"};
    atOnce.insert(atOnce.end(), form.words.begin(), form.words.end());
    const RunResult a = RunGleantxt(atOnce, one.path(), {.input = "", .timeoutSeconds = 120});
    atOnce[2] = "16";
    const RunResult b = RunGleantxt(atOnce, sixteen.path(), {.input = "", .timeoutSeconds = 120});
    EXPECT_EQ(b.exitStatus, a.exitStatus) << form.words.back();
    EXPECT_EQ(b.errors, a.errors) << form.words.back();
    EXPECT_EQ(Tree(sixteen.path()), Tree(one.path())) << form.words.back();
    EXPECT_NE(a.errors.find(form.told), std::string::npos) << form.words.back();
  }
}

TEST(BackupFormEndToEnd, VerboseListsEachConversionAndSumsUp) {
  TempDir dir;
  MakeBackup(dir.path());
  const RunResult result = RunGleantxt({"-v", "-t", "out", "psion"}, dir.path(), {.input = "", .timeoutSeconds = 30});
  std::string expected =
      "psion/Music -> out/psion/Music.txt\n"
      "psion/My Dir/My Prog -> out/psion/My Dir/My Prog.txt\n"
      "psion/TESTOPX.OPL -> out/psion/TESTOPX.txt\n"
      "psion/case/A.OPL -> out/psion/case/A.txt\n"
      "Two sources for one destination - psion/case/A.OPL, psion/case/a.opl\n"
      "File already exists - out/psion/kept/Kept.txt\n"
      "psion/long -> out/psion/long.txt\n"
      "Skipped - psion/ls: not a Psion file\n"
      "psion/sub/dialog -> out/psion/sub/dialog.txt\n";
  std::string others = "2 other files";
  if (!UnderEmulator()) {
    expected += "Skipped - psion/sub/loop: link not followed\n";
    others = "3 other files";
  }
  expected += "Skipped - psion/text.opl: not a Psion file\n";
  expected += "Converted 6 programs, skipped " + others + ", 2 failed\n";
  EXPECT_EQ(result.errors, expected);
  EXPECT_EQ(result.exitStatus, 84);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string errors;
  std::vector<std::string> written;  // the texts in out/
};

// A case shows as its name where a test reports it.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class BackupRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BackupRefusalTest, RefusesWhatItCannotConvertAndGoesOnWithTheRest) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  Put(dir.path(), "psion/Music", Programs().at("Music"));
  Put(dir.path(), "psion/Other", Programs().at("TESTOPX.OPL"));
  Put(dir.path(), "psion/text.opl", "PROC main:\nENDP\n");
  Put(dir.path(), "a file", "not a folder\n");
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  std::vector<std::string> written;
  for (const auto& [name, bytes] : Tree(dir.path() / "out")) written.push_back(name);
  EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BackupRefusalTest,
    testing::Values(
        RefusalCase{"NamedNonProgram", {"-t", "out", "psion/text.opl", "psion/Music"}, 83,
                    "Not a Program editor file - psion/text.opl\n", {"Music.txt"}},
        RefusalCase{"NamedMissing", {"-t", "out", "psion/Music", "psion/gone"}, 53,
                    "File not found - psion/gone\n", {"Music.txt"}},
        // A separator or a dot after a file's name asks for a folder there,
        // which the kernel and cp refuse as not one.
        RefusalCase{"FileNamedAsAFolder", {"-t", "out", "psion/Music/", "psion/Other"}, 85,
                    "Not a folder - psion/Music/\n", {"Other.txt"}},
        RefusalCase{"FileNamedAsAFolderAlone", {"-t", "out", "psion/Music/."}, 85,
                    "Not a folder - psion/Music/.\nNo program found\n", {}},
        RefusalCase{"TextNamedAsAFolder", {"-r", "-t", "out", "a file/"}, 85, "Not a folder - a file/\n", {}},
        // So does a ".." after it, which the kernel resolves only in a
        // folder; a folder's ".." is its parent, walked.
        RefusalCase{"FileNamedAsAFolderAbove", {"-t", "out", "psion/Music/..", "psion/Other"}, 85,
                    "Not a folder - psion/Music/..\n", {"Other.txt"}},
        RefusalCase{"FileNamedAsAFolderOnTheWay", {"-t", "out", "psion/Music/../Other"}, 85,
                    "Not a folder - psion/Music/../Other\nNo program found\n", {}},
        RefusalCase{"TextNamedAsAFolderAbove", {"-r", "-t", "out", "a file/.."}, 85, "Not a folder - a file/..\n", {}},
        RefusalCase{"FolderAbove", {"-t", "out", "psion/.."}, 0, "", {"psion/Music.txt", "psion/Other.txt"}},
        RefusalCase{"FolderOnTheWay", {"-t", "out", "psion/../psion/Music"}, 0, "", {"Music.txt"}},
        RefusalCase{"NamedTwice", {"-t", "out", "psion", "./psion/", "psion"}, 0, "", {"psion/Music.txt", "psion/Other.txt"}},
        RefusalCase{"AFolderAndAFileInIt", {"-t", "out", "psion", "psion/Music"}, 0, "",
                    {"Music.txt", "psion/Music.txt", "psion/Other.txt"}},
        RefusalCase{"TargetIsAFile", {"-t", "a file", "psion"}, 85, "Not a folder - a file\n", {}},
        RefusalCase{"TargetBelowAFile", {"-t", "a file/out", "psion"}, 85, "Not a folder - a file/out\n", {}},
        RefusalCase{"NoSource", {"-t", "out"}, 77, "Insufficient command line parameters\r\n", {}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Both ways, -t takes every SOURCE and TEXT as a file, - too, as cp takes
// it: standard input, whatever it holds, is never read.
TEST(BackupFormEndToEnd, ADashIsAFileOfThatNameNeverStandardInput) {
  const std::string program = Programs().at("Music");
  TempDir scratch;
  const std::string text = RunGleantxt({"--stdout"}, scratch.path(), {.input = program}).output;
  ASSERT_NE(text, "");
  struct Case {
    std::vector<std::string> arguments;
    std::string file;     // the file named -, none when empty
    std::string input;    // what standard input holds
    std::string written;  // its result in out, by name
    std::string missing;  // the messages when there is no file -
  };
  // The way back finds its texts by their names, and says no "No program
  // found" of a run that found none.
  const std::vector<Case> cases = {
      {{"-t", "out", "-"}, "", program, "", "File not found - -\nNo program found\n"},
      {{"-t", "out", "-"}, program, text, "-.txt", ""},
      {{"-r", "-t", "out", "-"}, "", text, "", "File not found - -\n"},
      {{"-r", "-t", "out", "-"}, text, program, "-", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.file.empty()) dir.Write("-", c.file);
    const RunResult result = RunGleantxt(c.arguments, dir.path(), {.input = c.input});
    const std::string shown = c.arguments[0] + (c.file.empty() ? " without" : " with") + " a file -";
    EXPECT_EQ(result.output, "") << shown;
    if (c.file.empty()) {
      EXPECT_EQ(result.errors, c.missing) << shown;
      EXPECT_EQ(result.exitStatus, 53) << shown;
      EXPECT_FALSE(dir.Has("out")) << shown;
      continue;
    }
    // What the form of one file makes of the same bytes on standard input.
    std::vector<std::string> one = {"--stdout"};
    if (c.arguments[0] == "-r") one.insert(one.begin(), "-r");
    const std::string expected = RunGleantxt(one, scratch.path(), {.input = c.file}).output;
    EXPECT_EQ(result.errors, "") << shown;
    EXPECT_EQ(result.exitStatus, 0) << shown;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"-", "out"})) << shown;
    EXPECT_EQ(dir.Read("out/" + c.written), expected) << shown;
  }
}

TEST(BackupFormEndToEnd, ANameIsShownNeverObeyed) {
  if (UnderEmulator()) GTEST_SKIP() << "Windows names hold no control bytes";
  TempDir dir;
  Put(dir.path(), "psion/red\x1B[31m", Programs().at("Music"));
  const RunResult result = RunGleantxt({"-v", "-t", "out", "psion"}, dir.path());
  EXPECT_EQ(result.errors,
            "psion/red\\x1B[31m -> out/psion/red\\x1B[31m.txt\n"
            "Converted 1 program, skipped 0 other files, 0 failed\n");
  EXPECT_TRUE(dir.Has("out/psion/red\x1B[31m.txt")) << "the name itself is kept";
}

TEST(BackupFormEndToEnd, DrivePathsWithBackslashesReachTheSameTree) {
  TempDir dir;
  Put(dir.path(), "My Backup/Music", Programs().at("Music"));
  Put(dir.path(), "My Backup/sub dir/dialog", Programs().at("sub/dialog"));
  Put(dir.path(), "My Texts/My Backup/Music.txt", kOld);
  // The temporary folder as Windows names it: under Wine the host's root is
  // drive Z:, here it is C:.
  std::string windows = (UnderEmulator() ? "Z:" : "C:") + dir.path().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  const std::string source = windows + "\\My Backup";
  const std::string target = windows + "\\My Texts";
  const RunResult result = RunGleantxt({"-v", "-t", target, source}, dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.errors, source + "/Music -> " + target + "/My Backup/Music.txt\n" + source + "/sub dir/dialog -> " +
                               target + "/My Backup/sub dir/dialog.txt\n" +
                               "Converted 2 programs, skipped 0 other files, 0 failed\n");
  EXPECT_EQ(dir.Read("My Texts/My Backup/Music.txt"), DosText(dir.path() / "My Backup/Music", true));
  EXPECT_EQ(dir.Read("My Texts/My Backup/sub dir/dialog.txt"), DosText(dir.path() / "My Backup/sub dir/dialog", true));
}

TEST(BackupFormEndToEnd, TheRealSamplesGiveTheDosFormsText) {
  const fs::path samples = samples::Folder();
  if (!fs::exists(samples / "opolua_Music")) GTEST_SKIP() << samples << " holds no samples";
  TempDir dir;
  Put(dir.path(), "psion/Music", Slurp(samples / "opolua_Music"));
  Put(dir.path(), "psion/TESTOPX", Slurp(samples / "opldev_TESTOPX2"));
  Put(dir.path(), "psion/sub/dialog", Slurp(samples / "opldev_TOPXCLBK"));
  const RunResult result = RunGleantxt({"-t", "out", "psion"}, dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(dir.Read("out/psion/Music.txt"), DosText(dir.path() / "psion/Music", true));
  EXPECT_EQ(dir.Read("out/psion/TESTOPX.txt"), DosText(dir.path() / "psion/TESTOPX", true));
  EXPECT_EQ(dir.Read("out/psion/sub/dialog.txt"), DosText(dir.path() / "psion/sub/dialog", true));
  // The published text, and the line of the final empty paragraph that the
  // published file leaves out.
  EXPECT_EQ(dir.Read("out/psion/TESTOPX.txt"), Slurp(samples::Reference(samples / "opldev_TESTOPX2")) + "\n");
}

}  // namespace
}  // namespace gleantxt::e2e
