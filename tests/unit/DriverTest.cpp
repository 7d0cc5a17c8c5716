// The run as the command line decides it, on the in-memory platform: which
// end each command line reaches (help, version, a failure, the conversion),
// its exit status, its console bytes, and that nothing stays open.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Program.h"
#include "support/ConsoleTexts.h"
#include "support/FakePlatform.h"

namespace gleantxt {
namespace {

using cases::kHelp;
using cases::kOverflow;
using cases::kTooFew;
using cases::kTooLongMessage;
using cases::kTooMany;
using cases::LinesFor;
using cases::SourceWithParagraph;
const std::string& kTooLong = kTooLongMessage;

struct DriverCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;  // the exit status
  // What standard output shows (the help screen, the version line) and what
  // standard error shows; nothing: not what the case is about.
  std::optional<std::string> output;
  std::optional<std::string> errors;
  std::vector<std::pair<std::string, std::string>> files = {};
  // The file the run must create, with its bytes when they matter.
  std::optional<std::pair<std::string, std::optional<std::string>>> created = std::nullopt;
};

void PrintTo(const DriverCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << '[' << argument << ']';
}

class DriverTest : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverTest, EndsAsTheCommandLineSays) {
  const DriverCase& c = GetParam();
  FakePlatform fake;
  fake.arguments = c.arguments;
  for (const auto& [path, bytes] : c.files) fake.AddFile(path, bytes);

  EXPECT_EQ(RunProgram(fake), c.status);
  if (c.output) {
    EXPECT_EQ(fake.output, *c.output);
  }
  if (c.errors) {
    EXPECT_EQ(fake.errors, *c.errors);
  }
  if (c.created) {
    ASSERT_TRUE(fake.HasFile(c.created->first)) << c.created->first << "; errors: " << fake.errors;
    if (c.created->second) {
      EXPECT_EQ(fake.FileBytes(c.created->first), *c.created->second);
    }
  }
  // A run that ends before the conversion opens nothing at all.
  const bool beforeTheConversion = (c.output && !c.output->empty()) || c.status == 5 || c.status == 6 ||
                                   c.status == 13 || c.status == 77 || c.status == 78 || c.status == 80 ||
                                   c.errors == "Bad file name - \r\n";
  if (beforeTheConversion) {
    EXPECT_EQ(fake.CallCount(FakePlatform::Call::kOpen), 0);
    EXPECT_EQ(fake.CallCount(FakePlatform::Call::kOpenDevice), 0);
  }
  // Whatever the end, nothing stays open and what start-up took is given back.
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.takeOvers, 1);
  EXPECT_EQ(fake.restores, 1);
}

DriverCase Help(const char* name, std::vector<std::string> arguments) {
  return {name, std::move(arguments), 0, kHelp, ""};
}
DriverCase HostsHelp(const char* name, std::vector<std::string> arguments) {
  return {name, std::move(arguments), 0, cases::HostsHelp("\n"), ""};
}
DriverCase Fails(const char* name, std::vector<std::string> arguments, int status, std::string errors) {
  return {name, std::move(arguments), status, "", std::move(errors)};
}

const std::vector<std::pair<std::string, std::string>> kSource = {{"C:\\WORK\\SRC", SourceWithParagraph(10)}};
const std::pair<std::string, std::optional<std::string>> kConverted = {"C:\\WORK\\DST", LinesFor(10)};
const std::pair<std::string, std::optional<std::string>> kUtf8Converted = {"C:\\WORK\\DST",
                                                                           "AB\n" + std::string(10, 'L') + "\nCD\n"};

INSTANTIATE_TEST_SUITE_P(
    DosRules, DriverTest,
    testing::Values(
        Help("NoArguments", {}),
        Help("HelpSwitch", {"/?"}),
        Help("LowerCaseHelp", {"/h"}),
        Help("OnlyTwoBytesDecide", {"/HELP"}),
        Help("BufferThenHelp", {"/B100", "/?"}),
        Fails("HelpAfterBadNumberIsNeverReached", {"/B40000", "/?"}, 6, kOverflow),
        Fails("InvalidSwitch", {"/x"}, 78, "Invalid switch - /X\r\n"),
        Fails("InvalidSwitchBeforeHelp", {"/X", "/?"}, 78, "Invalid switch - /X\r\n"),
        Fails("LoneSlash", {"/"}, 78, "Invalid switch - /\r\n"),
        Fails("SecondSwitchNamed", {"/B10", "/Q", "a", "b"}, 78, "Invalid switch - /Q\r\n"),
        Fails("FirstFailureEndsTheLoop", {"/B40000", "/X"}, 6, kOverflow),
        Fails("TypeMark", {"/B1.5%", "a", "b"}, 13, cases::Fallback(13)),
        Fails("BAloneIsAnEmptyBufferThenTooFewNames", {"/B"}, 77, kTooFew),
        Fails("BufferWordIsZero", {"/BUFFER"}, 77, kTooFew),
        Fails("NegativeBuffer", {"/B-5", "a", "b"}, 5, cases::Fallback(5)),
        Fails("NegativeBufferBeforeTooFewNames", {"/B-5"}, 5, cases::Fallback(5)),
        Fails("NegativeBufferBeforeTooManyNames", {"/B-5", "a", "b", "c"}, 5, cases::Fallback(5)),
        Fails("OneName", {"a"}, 77, kTooFew),
        Fails("PlainNames", {"in.opl", "out.txt"}, 53, "File not found - IN.OPL\r\n"),
        DriverCase{"LaterSwitchWinsDownward", {"/B200", "/B100", "src", "dst"}, 79, "", kTooLong,
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", "AB\r\n"}}},
        DriverCase{"HexBuffer", {"/B&HC8", "src", "dst"}, 0, "", "",
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", LinesFor(150)}}},
        DriverCase{"TypedCaseCreates", {"src", "Dst"}, 0, "", "", kSource, kConverted}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// The names are the words after the switches, two and no more, however many
// arguments there are.
INSTANTIATE_TEST_SUITE_P(
    Names, DriverTest,
    testing::Values(
        // Switches are never names: with one name after them, one is missing.
        Fails("SwitchesAreNoNames", {"/B100", "/B200"}, 77, kTooFew),
        Fails("SwitchThenOneName", {"/B100", "a"}, 77, kTooFew),
        Fails("NegativeBufferLaterReplaced", {"/B-5", "/B10"}, 77, kTooFew),
        Fails("ThreeNames", {"a", "b", "c"}, 80, kTooMany),
        // An empty argument is a name left out ("$unset"), never no word.
        Fails("OneEmptyArgumentIsTooFewNames", {""}, 77, kTooFew),
        Fails("BlanksAloneAreAnEmptyName", {" \t ", "\t"}, 64, "Bad file name - \r\n"),
        Fails("EmptyArgumentsCount", {"", " \t ", "\t"}, 80, kTooMany),
        DriverCase{"EmptyDestinationRefusedBeforeTheSourceOpens", {"src", ""}, 64, "", "Bad file name - \r\n",
                   kSource},
        Fails("EmptySourceRefused", {"", "dst"}, 64, "Bad file name - \r\n"),
        Fails("BlankSplitsTheSwitch", {"/B", "2048", "a", "b"}, 80, kTooMany),
        Fails("TwelveNames", {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11", "w12"}, 80,
              kTooMany),
        // The DOS tail kept ten words; every argument counts now.
        Fails("SwitchesPastTheTenth", {"/B1", "/B2", "/B3", "/B4", "/B5", "/B6", "/B7", "/B8", "/B9", "/B10", "/X"},
              78, "Invalid switch - /X\r\n"),
        Fails("ThirdNameFarPastTheTenth",
              {"/B1", "/B2", "/B3", "/B4", "/B5", "/B6", "/B7", "/B8", "/B9", "/B10", "/B11", "a", "b", "c"}, 80,
              kTooMany),
        // One argument is one word: blanks inside stay, blanks and tabs at
        // its ends go.
        Fails("BlanksInsideStay", {"my prog.opl", "out.txt"}, 53, "File not found - MY PROG.OPL\r\n"),
        Fails("BlanksAtTheEndsGo", {" in.opl\t", "\tout.txt "}, 53, "File not found - IN.OPL\r\n"),
        // Refused, and shown as an escape rather than sent to the terminal.
        Fails("TabInsideStays", {"a\tb", "c"}, 64, "Bad file name - A\\x09B\r\n"),
        DriverCase{"LongArgumentsStayWhole", {std::string(200, 'x'), "src"}, 53, "",
                   "File not found - " + std::string(200, 'X') + "\r\n"}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// A word with a '/' after its first byte is a name.
INSTANTIATE_TEST_SUITE_P(
    Paths, DriverTest,
    testing::Values(
        Fails("RelativePath", {"dir/file", "out"}, 76, cases::Fallback(76, "DIR/FILE")),
        Fails("DotSlash", {"./x.opl", "out"}, 53, "File not found - ./X.OPL\r\n"),
        // The second byte counts too: "//" is the root, no switch.
        Fails("SlashSecond", {"//x.opl", "out.txt"}, 53, "File not found - //X.OPL\r\n"),
        Fails("FromTheRoot", {"/home/me/x.opl", "out"}, 76, cases::Fallback(76, "/HOME/ME/X.OPL")),
        // Neither /h(ome) nor /b(oot) is read as a switch.
        Fails("BootIsNoBufferSwitch", {"/boot/../x/music.opl", "out"}, 76,
              cases::Fallback(76, "/BOOT/../X/MUSIC.OPL")),
        Fails("DriveAndSlash", {"C:/psion/x.opl", "out"}, 76, cases::Fallback(76, "C:/PSION/X.OPL")),
        Fails("PathAfterSwitches", {"/B2048", "a/b.opl", "out"}, 76, cases::Fallback(76, "A/B.OPL")),
        // A switch is read wherever it stands, after a path too.
        Fails("PathThenSwitch", {"./b.opl", "/X"}, 78, "Invalid switch - /X\r\n"),
        DriverCase{"PathConverts", {"/B64", "../work/src", "./dst"}, 0, "", "", kSource, kConverted},
        // A switch after the names is read, never a destination at the root.
        DriverCase{"SwitchAfterTheNames", {"src", "dst", "/B100"}, 79, "", kTooLong,
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", "AB\r\n"}}},
        DriverCase{"SwitchBetweenTheNames", {"src", "/B200", "dst"}, 0, "", "",
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", LinesFor(150)}}},
        Help("HelpAfterTheNames", {"src", "/H"}),
        // Such a name is reached after "--" or as ./-relative.
        Fails("SwitchShapedNameAfterTheEnd", {"src", "--", "/B100"}, 53, "File not found - SRC\r\n"),
        DriverCase{"SwitchShapedNameAsDotSlash", {"src", "./B100"}, 0, "", "", kSource,
                   {{"C:\\WORK\\B100", LinesFor(10)}}}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// A lone "--" ends the options and the switches and is no name.
INSTANTIATE_TEST_SUITE_P(
    EndOfSwitches, DriverTest,
    testing::Values(
        Fails("Alone", {"--"}, 77, kTooFew),
        Fails("OneNameAfterIt", {"/B100", "--", "a"}, 77, kTooFew),
        Fails("SwitchLikeNamesAfterIt", {"--", "/X", "/B100"}, 53, "File not found - /X\r\n"),
        Fails("ASecondOneIsAName", {"--", "--", "b"}, 53, "File not found - --\r\n"),
        Fails("ThreeNamesAfterIt", {"--", "a", "b", "c"}, 80, kTooMany),
        Fails("SwitchesBeforeItAreRead", {"/X", "--", "a", "b"}, 78, "Invalid switch - /X\r\n"),
        DriverCase{"Converts", {"--", "src", "dst"}, 0, "", "", kSource, kConverted},
        DriverCase{"BufferBeforeIt", {"/B200", "/B100", "--", "src", "dst"}, 79, "", kTooLong,
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", "AB\r\n"}}}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// Before "--", --help, -h and --version end the run wherever they stand,
// before a file is opened; --utf8 is taken wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    LongOptions, DriverTest,
    testing::Values(
        HostsHelp("Help", {"--help"}),
        HostsHelp("ShortHelp", {"-h"}),
        HostsHelp("AnyCase", {"--HeLp"}),
        HostsHelp("ShortHelpUpperCase", {"-H"}),
        HostsHelp("AfterTheNames", {"music.opl", "--help"}),
        // Left to right, as getopt reads: the first word that ends the run
        // is the one obeyed.
        HostsHelp("BeforeABadSwitch", {"-h", "/X"}),
        Fails("AfterABadSwitch", {"/X", "-h"}, 78, "Invalid switch - /X\r\n"),
        Fails("AfterTheEndOfOptionsIsAName", {"--", "a", "b", "--help"}, 80, kTooMany),
        HostsHelp("BeforeTheVersion", {"a", "-h", "--version"}),
        DriverCase{"Version", {"--version"}, 0, cases::Version(GLEANTXT_VERSION, "\n"), ""},
        DriverCase{"VersionAnyCaseBeforeHelp", {"src", "--VERSION", "--help", "dst"}, 0,
                   cases::Version(GLEANTXT_VERSION, "\n"), "", kSource},
        // --utf8 changes the form of the text wherever it stands, and is no
        // name.
        DriverCase{"Utf8", {"--utf8", "src", "dst"}, 0, "", "", kSource, kUtf8Converted},
        DriverCase{"Utf8AfterTheNamesInAnyCase", {"src", "dst", "--UTF8"}, 0, "", "", kSource, kUtf8Converted},
        DriverCase{"Utf8BetweenTheNames", {"/B100", "src", "--utf8", "dst"}, 0, "", "", kSource, kUtf8Converted},
        // After "--" an option's name is a file's.
        Fails("Utf8AfterTheEndOfOptionsIsAName", {"--", "--utf8", "dst"}, 53, "File not found - --UTF8\r\n"),
        Fails("Utf8IsNoName", {"--utf8", "src"}, 77, kTooFew),
        HostsHelp("Utf8ThenHelp", {"--utf8", "--help"}),
        // Any other word with a '-' first is refused as typed, with the
        // option meant when it is one edit away; a '-' further in is a name's.
        Fails("MistypedLong", {"--utf-8", "src", "dst"}, 78, "Invalid switch - --utf-8 (did you mean --utf8?)\r\n"),
        Fails("MistypedInTheTypedCase", {"src", "--Versoin"}, 78,
              "Invalid switch - --Versoin (did you mean --version?)\r\n"),
        Fails("SingleDashLong", {"-help"}, 78, "Invalid switch - -help (did you mean --help?)\r\n"),
        Fails("FarFromAnyOption", {"--helpme", "out"}, 78, "Invalid switch - --helpme\r\n"),
        Fails("OutputOptionOfOtherTools", {"-o", "out.txt", "prog.opl"}, 78, "Invalid switch - -o\r\n"),
        Fails("ValueForAnOptionWithout", {"--utf8=yes", "src", "dst"}, 78,
              "Invalid switch - --utf8=yes (--utf8 takes no value)\r\n"),
        Fails("UnknownLetterInACluster", {"-hx"}, 78, "Invalid switch - -hx\r\n"),
        HostsHelp("Cluster", {"-hh"}),
        Fails("HelpAsAPartOfAName", {"a-h", "out"}, 53, "File not found - A-H\r\n"),
        Fails("OptionNameAfterTheEndOfOptions", {"--", "-o", "out"}, 53, "File not found - -O\r\n")),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt

namespace gleantxt {
namespace {

// The name alone, typed at a terminal, names --help after the DOS screen,
// in the host's own line end; the screen itself is the DOS tool's, and a
// help asked for, or a standard error that is no terminal, gets no more.
TEST(DriverHintTest, TheNameAloneOnATerminalNamesTheHelp) {
  const std::string hint = "Options of today's hosts, -t DIR for a whole backup among them: gleantxt --help";
  struct Case {
    std::vector<std::string> arguments;
    bool terminal;
    std::string lineEnd;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {{}, true, "\n", hint + "\n"},
      {{}, true, "\r\n", hint + "\r\n"},
      {{}, false, "\n", ""},
      {{"/H"}, true, "\n", ""},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.arguments = c.arguments;
    fake.errorIsConsole = c.terminal;
    fake.hostLineEnd = c.lineEnd;
    EXPECT_EQ(RunProgram(fake), 0);
    EXPECT_EQ(fake.output, kHelp);
    EXPECT_EQ(fake.errors, c.errors) << c.arguments.size() << c.terminal;
  }
}

// --fsync asks the platform to flush every move, wherever it stands, in
// every form; without it nothing is flushed.
TEST(DriverFsyncTest, AsksThePlatformToFlushEveryMove) {
  struct Case {
    std::vector<std::string> arguments;
    bool flushed;
  };
  // One conversion at a time: the in-memory platform serves one thread.
  const std::vector<Case> cases = {
      {{"--fsync", "A.OPL", "A.TXT"}, true},
      {{"A.OPL", "A.TXT", "--fsync"}, true},
      {{"-j", "1", "-t", "OUT", "--FSYNC", "A.OPL"}, true},
      {{"A.OPL", "A.TXT"}, false},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.AddFile("C:\\WORK\\A.OPL", std::string(40, 'x'));
    fake.arguments = c.arguments;
    RunProgram(fake);
    EXPECT_EQ(fake.durable, c.flushed) << c.arguments.size();
  }
}

}  // namespace
}  // namespace gleantxt
