// The command lines today's hosts give, on the real program: one argument
// one word, paths with '/' as names, a lone "--", and the long options.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/ConsoleTexts.h"
#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

const std::string kSource = cases::SourceWithParagraph(1500);
const std::string kLines = cases::LinesFor(1500);

struct FormCase {
  const char* name;
  // "@" stands for the folder's own path from the root.
  std::vector<std::string> arguments;
  std::string created;  // the file the conversion writes, in the folder
  bool posixOnly = false;  // a path from the root of a POSIX file system
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class PathFormTest : public testing::TestWithParam<FormCase> {};

// The source SUB/PROG.OPL holds a paragraph of 1500 bytes, so the run also
// shows which buffer it got: only a /B switch that was read converts it.
TEST_P(PathFormTest, ConvertsWithTheSwitchesRead) {
  const FormCase& c = GetParam();
  if (c.posixOnly && UnderEmulator()) GTEST_SKIP() << "a path from the POSIX root";
  TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / "out");
  dir.Write("sub/PROG.OPL", kSource);
  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    if (const std::size_t at = argument.find('@'); at != std::string::npos) {
      argument.replace(at, 1, dir.path().string());
    }
    arguments.push_back(argument);
  }
  const RunResult result = RunGleantxt(arguments, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Read(c.created), kLines);
  EXPECT_EQ(dir.Read("sub/PROG.OPL"), kSource);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathFormTest,
    testing::Values(
        FormCase{"Relative", {"/B2048", "sub/prog.opl", "out/prog.txt"}, "out/prog.txt"},
        FormCase{"DotSlash", {"/b2048", "./sub/prog.opl", "./out.txt"}, "out.txt"},
        FormCase{"DotDot", {"/B2048", "out/../sub/prog.opl", "sub/../out/a.txt"}, "out/a.txt"},
        FormCase{"FromTheRoot", {"/B2048", "@/sub/prog.opl", "@/out/prog.txt"}, "out/prog.txt", true},
        // The first two bytes of these are /h and /b: names all the same.
        FormCase{"HomeIsNoHelp", {"/B2048", "/home/..@/sub/prog.opl", "out.txt"}, "out.txt", true},
        FormCase{"BootIsNoBuffer", {"/B2048", "/boot/..@/sub/prog.opl", "out.txt"}, "out.txt", true},
        FormCase{"DriveAndSlash", {"/B2048", "C:@/sub/prog.opl", "C:@/out.txt"}, "out.txt", true},
        FormCase{"EndOfSwitches", {"/B2048", "--", "sub/prog.opl", "out.txt"}, "out.txt"},
        FormCase{"EndOfSwitchesBeforePlainNames", {"/B2048", "--", "sub\\prog.opl", "out.txt"}, "out.txt"},
        // A switch is read wherever it stands before "--".
        FormCase{"SwitchAfterTheNames", {"sub/prog.opl", "out.txt", "/B2048"}, "out.txt"},
        FormCase{"SwitchBetweenTheNames", {"./sub/prog.opl", "/b2048", "out.txt"}, "out.txt"},
        FormCase{"SwitchShapedNameAsDotSlash", {"/B2048", "sub/prog.opl", "./B100"}, "B100"}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string errors;
  int status;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedFormTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFormTest, SaysWhyAndCreatesNothing) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  dir.Write("PROG.OPL", kSource);
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"PROG.OPL"});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedFormTest,
    testing::Values(
        // Still switches, as under DOS.
        RefusedCase{"UnknownSwitch", {"/X", "prog.opl", "out.txt"}, "Invalid switch - /X\r\n", 78},
        RefusedCase{"LoneSlash", {"/", "prog.opl", "out.txt"}, "Invalid switch - /\r\n", 78},
        RefusedCase{"BufferSwitchesAreNoNames", {"/B100", "/B200"}, cases::kTooFew, 77},
        RefusedCase{"EndOfSwitchesIsNoName", {"--"}, cases::kTooFew, 77},
        RefusedCase{"EndOfSwitchesAndOneName", {"--", "prog.opl"}, cases::kTooFew, 77},
        RefusedCase{"SwitchAfterAPath", {"./prog.opl", "out.txt", "/X"}, "Invalid switch - /X\r\n", 78},
        // A habit from other tools: an option this program lacks, nothing
        // written over.
        RefusedCase{"OutputOption", {"-o", "out.txt", "prog.opl"}, "Invalid switch - -o\r\n", 78},
        // Every word with a '-' first that names no option, as typed, with
        // the option meant when it is one edit away.
        RefusedCase{"MistypedOption", {"--utf-8", "prog.opl", "out.txt"},
                    "Invalid switch - --utf-8 (did you mean --utf8?)\r\n", 78},
        RefusedCase{"SwappedLetters", {"prog.opl", "out.txt", "--hlep"},
                    "Invalid switch - --hlep (did you mean --help?)\r\n", 78},
        RefusedCase{"OneDashForTwo", {"-version"}, "Invalid switch - -version (did you mean --version?)\r\n", 78},
        RefusedCase{"TypedCaseKept", {"--UTF-8", "prog.opl", "out.txt"},
                    "Invalid switch - --UTF-8 (did you mean --utf8?)\r\n", 78},
        RefusedCase{"ValueForAnOptionWithout", {"--utf8=yes", "prog.opl", "out.txt"},
                    "Invalid switch - --utf8=yes (--utf8 takes no value)\r\n", 78},
        RefusedCase{"UnknownLetterInACluster", {"-hq"}, "Invalid switch - -hq\r\n", 78},
        RefusedCase{"FirstOfTwoMistakes", {"--nope", "/X"}, "Invalid switch - --nope\r\n", 78},
        // After "--" an option's name is a file's.
        RefusedCase{"OptionNameAfterTheEnd", {"--", "--utf8", "out.txt"}, "File not found - --UTF8\r\n", 53},
        RefusedCase{"MissingFolderOfAPath", {"prog.opl", "no/such/out.txt"},
                    cases::Fallback(76, "NO/SUCH/OUT.TXT"), 76},
        // An argument holding a blank is one word, blanks and all.
        RefusedCase{"BlankInsideAName", {"my prog.opl", "out.txt"}, "File not found - MY PROG.OPL\r\n", 53},
        // An empty argument is a name, and names no file.
        RefusedCase{"EmptyDestination", {" prog.opl ", "\t"}, "Bad file name - \r\n", 64},
        RefusedCase{"EmptyArgumentAlone", {""}, cases::kTooFew, 77}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// --help, -h and --version, wherever they stand before "--" and in any case,
// end the run before anything is opened: nothing is created, whatever else
// is there.
struct OptionCase {
  std::vector<std::string> arguments;
  std::string output;
};

void PrintTo(const OptionCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << '[' << argument << ']';
}

class LongOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(LongOptionTest, ShowsItsTextOnStandardOutputAndExitsZero) {
  TempDir dir;
  dir.Write("PROG.OPL", kSource);
  const RunResult result = RunGleantxt(GetParam().arguments, dir.path());
  EXPECT_EQ(result.output, GetParam().output);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"PROG.OPL"});
}

// Each line ended as the host ends its own text.
const std::string kHostLineEnd = UnderEmulator() ? "\r\n" : "\n";
const std::string kLongHelp = cases::HostsHelp(kHostLineEnd);
const std::string kVersion = cases::Version(GLEANTXT_VERSION, kHostLineEnd);

INSTANTIATE_TEST_SUITE_P(
    Options, LongOptionTest,
    testing::Values(OptionCase{{"--help"}, kLongHelp}, OptionCase{{"-h"}, kLongHelp},
                    OptionCase{{"-H"}, kLongHelp}, OptionCase{{"--HELP"}, kLongHelp},
                    OptionCase{{"prog.opl", "--help"}, kLongHelp},
                    OptionCase{{"prog.opl", "out.txt", "-h"}, kLongHelp},
                    OptionCase{{"--help", "/X"}, kLongHelp},
                    OptionCase{{"--version"}, kVersion},
                    OptionCase{{"--Version", "prog.opl", "out.txt"}, kVersion},
                    OptionCase{{"prog.opl", "out.txt", "--version", "--help"}, kVersion}));

}  // namespace
}  // namespace gleantxt::e2e
