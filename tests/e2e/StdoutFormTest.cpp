// The standard-output form for real: a program's text as the DOS form
// would give it, any other file copied through as it is, standard input as
// "-", and real git using it to show programs as text.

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

namespace fs = std::filesystem;

const std::string kProgram = programs::Program({"PROC main:", "\tPRINT \"caf\xE9\x10" "au lait\"", "ENDP", ""});
const std::string kAsText = "PROC main:\n\tPRINT \"plain text\"\nENDP\n";
const std::string kLongLine(100000, 'L');

std::string DosForm(const TempDir& dir, const std::vector<std::string>& arguments) {
  const RunResult result = RunGleantxt(arguments, dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  return result.output;
}

struct StdoutCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  // The expected output: a file's bytes, or the DOS form's output for these
  // arguments, or given.
  std::string sameAsFile;
  std::vector<std::string> sameAsDosForm;
  std::string output;
};

// A case shows as its name where a test reports it.
void PrintTo(const StdoutCase& c, std::ostream* out) { *out << c.name; }

class StdoutFormTest : public testing::TestWithParam<StdoutCase> {};

TEST_P(StdoutFormTest, WritesTheTextOrTheFileAsItIs) {
  const StdoutCase& c = GetParam();
  TempDir dir;
  dir.Write("prog", kProgram);
  dir.Write("text.opl", kAsText);
  dir.Write("ls", Slurp("/bin/ls"));
  dir.Write("long", programs::Program({"PROC long:", kLongLine, "ENDP"}));
  std::string expected = c.output;
  if (!c.sameAsFile.empty()) expected = dir.Read(c.sameAsFile);
  if (!c.sameAsDosForm.empty()) expected = DosForm(dir, c.sameAsDosForm);
  const RunResult result = RunGleantxt(c.arguments, dir.path(), {.input = c.input, .timeoutSeconds = 10});
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Read("prog"), kProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StdoutFormTest,
    testing::Values(
        StdoutCase{"ProgramInUtf8", {"--stdout", "prog"}, "", "", {"/B32767", "--utf8", "prog", "CONS:"}, ""},
        StdoutCase{"ProgramUtf8Named", {"-c", "--utf8", "prog"}, "", "", {"/B32767", "--utf8", "prog", "CONS:"}, ""},
        StdoutCase{"ProgramAsTheDosBytes", {"-c", "--dos", "prog"}, "", "", {"/B32767", "prog", "CONS:"}, ""},
        StdoutCase{"ProgramOnStandardInput", {"-c", "-"}, kProgram, "", {"/B32767", "--utf8", "prog", "CONS:"}, ""},
        StdoutCase{"TextProgramAsItIs", {"-c", "text.opl"}, "", "text.opl", {}, ""},
        StdoutCase{"BinaryAsItIs", {"-c", "ls"}, "", "ls", {}, ""},
        StdoutCase{"OtherInputAsItIs", {"-c", "-"}, kAsText, "", {}, kAsText},
        StdoutCase{"EmptyInput", {"-c", "-"}, "", "", {}, ""},
        StdoutCase{"ParagraphOfAnyLength", {"-c", "long"}, "", "", {}, "PROC long:\n" + kLongLine + "\nENDP\n"},
        // For git: a program and a text as ever, any other file as a line of
        // what it is, on a disk or a pipe alike.
        StdoutCase{"TextconvOfAProgram", {"--textconv", "prog"}, "", "", {"/B32767", "--utf8", "prog", "CONS:"}, ""},
        StdoutCase{"TextconvOfATextAsItIs", {"--textconv", "text.opl"}, "", "text.opl", {}, ""},
        StdoutCase{"TextconvOfATextOnStandardInput", {"--textconv", "-"}, kAsText, "", {}, kAsText},
        StdoutCase{"TextconvOfWindows1252", {"--textconv"}, "caf\xE9\n", "", {},
                   "not a Psion file, 5 bytes, SHA-256 9e4efed0ff1dbcf37240f82e1aad6c763eb9331434d2b394a6441abbbe3634eb\n"},
        StdoutCase{"TextconvOfANul", {"--textconv", "-"}, std::string("a\0b", 3), "", {},
                   "not a Psion file, 3 bytes, SHA-256 59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138\n"}),
    [](const testing::TestParamInfo<StdoutCase>& info) { return std::string(info.param.name); });

TEST(StdoutFormEndToEnd, TellsWhatItCannotDo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-c", "gone"}, "File not found - gone\n", 53},
      // As -t says it, of a file named as a folder.
      {{"-c", "prog/"}, "Not a folder - prog/\n", 85},
      {{"--stdout", "prog/."}, "Not a folder - prog/.\n", 85},
      {{"--stdout", "prog/.."}, "Not a folder - prog/..\n", 85},
      {{"-r", "--stdout", "prog/"}, "Not a folder - prog/\n", 85},
      {{"-c", "prog", "prog"}, "Too many command line parameters\r\n", 80},
      {{"--textconv", "-r", "prog"}, "Invalid switch - --textconv (not with --to-program)\r\n", 78},
      // No name: standard input, empty here, copied through as it is.
      {{"-c"}, "", 0},
  };
  TempDir dir;
  dir.Write("prog", kProgram);
  for (const Case& c : cases) {
    const RunResult result = RunGleantxt(c.arguments, dir.path());
    EXPECT_EQ(result.errors, c.errors) << c.arguments.back();
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.back();
    EXPECT_EQ(result.output, "");
  }
}

TEST(StdoutFormEndToEnd, RefusesToAppendToItsOwnSource) {
  if (UnderEmulator()) GTEST_SKIP() << "Wine cannot identify an inherited standard handle";
  TempDir dir;
  dir.Write("prog", kProgram);
  const RunResult result =
      RunCommand({"sh", "-c", "\"$0\" -c prog >> prog", ProgramPath()}, dir.path());
  EXPECT_EQ(result.errors, "File already open - prog\n");
  EXPECT_EQ(result.exitStatus, 55);
  EXPECT_EQ(dir.Read("prog"), kProgram);
}

// Into a file on a disk that fills up, as with CONS:: the lines that fitted,
// each whole, and nothing of the next; for a file written from its start
// and one appended to.
TEST(StdoutFormEndToEnd, AFullDiskLeavesWholeLines) {
  if (UnderEmulator()) GTEST_SKIP() << "the mount namespace is a Linux matter";
  TempDir dir;
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    lines.push_back("LINE " + std::to_string(i) + " " + std::string(90, 'x'));
    text += lines.back() + "\n";
  }
  dir.Write("prog", programs::Program(lines));
  fs::create_directory(dir / "disk");
  const std::string disk = (dir / "disk").string();
  dir.Write("inside.sh", "#!/bin/sh\n"
                         "mount -t tmpfs -o size=64k tmpfs " + disk + " || exit 99\n"
                         "touch " + (dir / "mounted").string() + "\n"
                         "printf 'before\\n' >" + disk + "/appended.txt\n"
                         "\"$@\" >" + disk + "/out.txt\n"
                         "first=$?\n"
                         "rm " + disk + "/out.txt\n"
                         "\"$@\" >>" + disk + "/appended.txt\n"
                         "second=$?\n"
                         "cp " + disk + "/appended.txt " + (dir / "copy.txt").string() + "\n"
                         "exit $((first * 1000 + second))\n");
  fs::permissions(dir / "inside.sh", fs::perms::owner_all);
  const RunResult result =
      RunCommand({"unshare", "-m", (dir / "inside.sh").string(), ProgramPath(), "--stdout", "prog"}, dir.path());
  if (!fs::exists(dir / "mounted")) GTEST_SKIP() << "no 64 KiB disk could be mounted here";
  EXPECT_EQ(result.exitStatus, (61 * 1000 + 61) & 0xFF);
  EXPECT_EQ(result.errors, "Disk full - -\nDisk full - -\n");
  const std::string kept = dir.Read("copy.txt");
  ASSERT_EQ(kept.substr(0, 7), "before\n");
  const std::string appended = kept.substr(7);
  EXPECT_GE(appended.size(), 32768U);
  EXPECT_LT(appended.size(), text.size());
  EXPECT_EQ(appended, text.substr(0, appended.size()));
  EXPECT_EQ(text.substr(appended.size(), 5), "LINE ");
}

// Where a paragraph holds a byte that reads as LF (a stored 0x0A kept by
// --dos, the editor's 0x07 line break in UTF-8), the disk filling is cut
// back to a real line end, not to that byte.
TEST(StdoutFormEndToEnd, AFullDiskCutsBackToARealLineEndNotAnLfInAParagraph) {
  if (UnderEmulator()) GTEST_SKIP() << "the mount namespace is a Linux matter";
  struct Form {
    std::string option;
    std::string breakByte;
    std::string lineEnd;
  };
  const std::vector<Form> forms = {{"--dos", "\n", "\r\n"}, {"--utf8", "\x07", "\n"}};
  TempDir dir;
  fs::create_directory(dir / "disk");
  const std::string disk = (dir / "disk").string();
  std::string script = "#!/bin/sh\nmount -t tmpfs -o size=64k tmpfs " + disk + " || exit 99\n" +
                       "touch " + (dir / "mounted").string() + "\nstatus=0\n";
  for (std::size_t f = 0; f < forms.size(); ++f) {
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 1500; ++i) {
      // The break first, so that wherever a line is cut an LF of it went out.
      paragraphs.push_back(forms[f].breakByte + "LINE " + std::to_string(i) + forms[f].breakByte + std::string(83, 'x'));
    }
    const std::string name = "prog" + std::to_string(f);
    dir.Write(name, programs::Program(paragraphs));
    script += "\"$1\" --stdout " + forms[f].option + " " + name + " >" + disk + "/out.txt\n" +
              "status=$((status * 100 + $?))\n" + "cp " + disk + "/out.txt " + (dir / (name + ".txt")).string() +
              "\nrm " + disk + "/out.txt\n";
  }
  script += "exit $status\n";
  dir.Write("inside.sh", script);
  fs::permissions(dir / "inside.sh", fs::perms::owner_all);
  const RunResult result = RunCommand({"unshare", "-m", (dir / "inside.sh").string(), ProgramPath()}, dir.path());
  if (!fs::exists(dir / "mounted")) GTEST_SKIP() << "no 64 KiB disk could be mounted here";
  EXPECT_EQ(result.exitStatus, (61 * 100 + 61) & 0xFF);
  EXPECT_EQ(result.errors, "Disk full - -\nDisk full - -\n");
  for (std::size_t f = 0; f < forms.size(); ++f) {
    const std::string name = "prog" + std::to_string(f);
    const std::string text = DosForm(dir, {"--stdout", forms[f].option, name});
    const std::string kept = dir.Read(name + ".txt");
    EXPECT_GE(kept.size(), 32768U) << forms[f].option;
    ASSERT_LT(kept.size(), text.size()) << forms[f].option;
    EXPECT_EQ(kept, text.substr(0, kept.size())) << forms[f].option;
    // Every line is as long as the one before it, each number's digits
    // aside: the real line ends are where the lines, counted, end.
    std::size_t end = 0;
    for (int i = 0; end < kept.size(); ++i) {
      end += 2 * forms[f].breakByte.size() + 5 + std::to_string(i).size() + 83 + forms[f].lineEnd.size();
    }
    EXPECT_EQ(kept.size(), end) << forms[f].option << ": the text ends within a line";
  }
}

// --- git, with the recipe of the README -----------------------------------------

class GitTest : public testing::Test {
 protected:
  void SetUp() override {
    if (UnderEmulator()) GTEST_SKIP() << "git runs the host's program";
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git here";
    Git({"init", "-q"});
    Git({"config", "user.name", "Test"});
    Git({"config", "user.email", "test@example.invalid"});
    // The README's recipe.
    Git({"config", "diff.opl.textconv", ProgramPath() + " --textconv"});
    dir_.Write(".gitattributes", "*.opl diff=opl\n*.OPL diff=opl\nprograms/* diff=opl\n");
  }

  RunResult Git(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"git", "-c", "core.pager=cat"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command, dir_.path(), {.input = "", .timeoutSeconds = 30});
  }

  void Commit(const std::string& name, const std::string& bytes) {
    Put(dir_.path(), name, bytes);
    Git({"add", "-A"});
    const RunResult committed = Git({"commit", "-q", "-m", name});
    ASSERT_EQ(committed.exitStatus, 0) << committed.errors;
  }

  TempDir dir_;
};

TEST_F(GitTest, DiffShowsTheChangedLineAsText) {
  Commit("programs/Music", programs::Program({"PROC music:", "\tPRINT \"one\"", "ENDP"}));
  Commit("programs/Music", programs::Program({"PROC music:", "\tPRINT \"two\"", "ENDP"}));
  const RunResult diff = Git({"diff", "HEAD~1", "HEAD"});
  EXPECT_EQ(diff.exitStatus, 0) << diff.errors;
  EXPECT_NE(diff.output.find("\n-\tPRINT \"one\"\n+\tPRINT \"two\"\n"), std::string::npos) << diff.output;
  EXPECT_EQ(diff.output.find("Binary files"), std::string::npos) << diff.output;
}

// A document of another application among the programs is shown as one
// line of what it is, never as its raw bytes.
TEST_F(GitTest, AFileOfNoTextIsOneLineOfItsKindSizeAndDigest) {
  const std::string before("\x37\x00\x00\x10\x6D\x00\x00\x10\x7F\x00\x00\x10" "Dear Sir\x06Regards\x06", 28);
  const std::string after = before + std::string("\x00\x01PS\x06", 5);
  Commit("programs/Letter", before);
  Commit("programs/Letter", after);
  const auto line = [this](const std::string& bytes) {
    dir_.Write("probe", bytes);
    const RunResult digest = RunCommand({"sha256sum", "probe"}, dir_.path());
    return "Psion document of another application (Word), " + std::to_string(bytes.size()) + " bytes, SHA-256 " +
           digest.output.substr(0, 64);
  };
  const RunResult diff = Git({"diff", "HEAD~1", "HEAD", "--", "programs/Letter"});
  EXPECT_EQ(diff.exitStatus, 0) << diff.errors;
  EXPECT_EQ(diff.errors, "");
  const std::size_t hunk = diff.output.find("@@");
  ASSERT_NE(hunk, std::string::npos) << diff.output;
  EXPECT_EQ(diff.output.substr(diff.output.find('\n', hunk) + 1), "-" + line(before) + "\n+" + line(after) + "\n");
  EXPECT_EQ(diff.output.find("Dear Sir"), std::string::npos) << diff.output;
}

// An old backup often holds a program cut short: git shows its lines, and
// the log goes on past it, where a textconv that failed would end it.
TEST_F(GitTest, LogShowsAProgramCutShortAsFarAsItGoes) {
  const std::string whole = programs::Program({"PROC old:", "\tPRINT 1", "ENDP"});
  Commit("programs/Old", programs::Program({"PROC old:", "ENDP"}));
  Commit("programs/Old", whole.substr(0, whole.size() - 12));
  const RunResult log = Git({"log", "-p"});
  EXPECT_EQ(log.exitStatus, 0) << log.errors;
  EXPECT_NE(log.output.find("\n+\tPRINT 1\n"), std::string::npos) << log.output;
  EXPECT_NE(log.output.find("\n+ENDP\n"), std::string::npos) << log.output;
}

TEST_F(GitTest, LogOfEveryKindOfProgramEndsWell) {
  const std::string longLine(5000, 'x');
  Commit("programs/Binary", programs::Program({"PROC binary:", "ENDP"}));
  Commit("kept.opl", kAsText);
  Commit("LONG.OPL", programs::Program({"PROC long:", longLine, "ENDP"}));
  const RunResult log = Git({"log", "-p"});
  EXPECT_EQ(log.exitStatus, 0) << log.errors;
  EXPECT_EQ(log.errors, "");
  EXPECT_NE(log.output.find("+PROC binary:\n"), std::string::npos);
  EXPECT_NE(log.output.find("+\tPRINT \"plain text\"\n"), std::string::npos);
  EXPECT_NE(log.output.find("+" + longLine + "\n"), std::string::npos);
}

}  // namespace
}  // namespace gleantxt::e2e
