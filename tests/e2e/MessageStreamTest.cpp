// Every end of a run on the real program, as one table: what standard output
// and standard error carry, byte for byte, the exit status, and what the
// folder holds afterwards. A script reads the status, a user standard error,
// and with CONS: as the destination standard output is the text alone.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/ConsoleTexts.h"
#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

using Files = std::map<std::string, std::string>;

const std::string kSource = cases::SourceWithParagraph(10);
const std::string kLines = cases::LinesFor(10);
// A paragraph longer than the default buffer: the first line is written,
// then the run stops.
const std::string kLongSource = cases::SourceWithParagraph(1500);
const std::string kHostLineEnd = UnderEmulator() ? "\r\n" : "\n";
const std::string kVersionLine = cases::Version(GLEANTXT_VERSION, kHostLineEnd);

struct StreamCase {
  const char* name;
  Files before;  // the folder before the run
  std::vector<std::string> arguments;
  std::string output;  // standard output, exactly
  std::string errors;  // standard error, exactly
  int status;
  Files after;  // the folder after the run: the files before, with these changes
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class MessageStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(MessageStreamTest, EachStreamCarriesItsBytesAndTheStatusTellsTheEnd) {
  const StreamCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.before) dir.Write(name, bytes);
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);

  Files expected = c.before;
  for (const auto& [name, bytes] : c.after) expected[name] = bytes;
  Files found;
  for (const std::string& name : dir.Names()) found[name] = dir.Read(name);
  EXPECT_EQ(found, expected);
}

std::string Name(const testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Ends, MessageStreamTest,
    testing::Values(
        // The ends that lost nothing: 0, and only the help or the version
        // line on standard output.
        StreamCase{"HelpScreen", {}, {}, cases::kHelp, "", 0, {}},
        StreamCase{"LongHelp", {}, {"--help"}, cases::HostsHelp(kHostLineEnd), "", 0, {}},
        StreamCase{"Version", {{"SRC.OPL", kSource}}, {"src.opl", "dst.txt", "--version"}, kVersionLine, "", 0, {}},
        StreamCase{"Conversion", {{"SRC.OPL", kSource}}, {"src.opl", "dst.txt"}, "", "", 0, {{"dst.txt", kLines}}},
        StreamCase{"ConversionToTheConsole", {{"SRC.OPL", kSource}}, {"src.opl", "CONS:"}, kLines, "", 0, {}},
        // Every failure: its message on standard error, its code as the
        // status, nothing on standard output.
        StreamCase{"MissingSource", {}, {"gone.opl", "out.txt"}, "", "File not found - GONE.OPL\r\n", 53, {}},
        StreamCase{"DestinationIsTheSource", {{"SRC.OPL", kSource}}, {"src.opl", "./Src.Opl"}, "",
                   "File already open - SRC.OPL\r\n", 55, {}},
        StreamCase{"BadDestinationName", {{"SRC.OPL", kSource}}, {"src.opl", "out.?"}, "",
                   "Bad file name - OUT.?\r\n", 64, {}},
        StreamCase{"MissingFolder", {{"SRC.OPL", kSource}}, {"src.opl", "nodir/out.txt"}, "",
                   "Error 76 - Path not found - NODIR/OUT.TXT\r\n", 76, {}},
        StreamCase{"TooFewNames", {}, {"one"}, "", cases::kTooFew, 77, {}},
        StreamCase{"InvalidSwitch", {}, {"/X", "a", "b"}, "", "Invalid switch - /X\r\n", 78, {}},
        StreamCase{"ParagraphTooLong", {{"SRC.OPL", kLongSource}}, {"src.opl", "dst.txt"}, "",
                   cases::kTooLongMessage, 79, {{"dst.txt", "AB\r\n"}}},
        // A third name opens nothing: the source and the would-be
        // destinations stay as they were.
        StreamCase{"TooManyNames", {{"SRC.OPL", kSource}, {"B.TXT", "keep"}}, {"src.opl", "b.txt", "c.txt"}, "",
                   cases::kTooMany, 80, {}},
        // With CONS: as the destination, standard output is the text and
        // nothing else, before a failure and after it.
        StreamCase{"ConsoleWithAMissingSource", {}, {"gone.opl", "CONS:"}, "", "File not found - GONE.OPL\r\n", 53,
                   {}},
        StreamCase{"ConsoleWithAParagraphTooLong", {{"SRC.OPL", kLongSource}}, {"src.opl", "cons:"}, "AB\r\n",
                   cases::kTooLongMessage, 79, {}},
        StreamCase{"ConsoleWithAnInvalidSwitch", {{"SRC.OPL", kSource}}, {"/Q", "src.opl", "CONS:"}, "",
                   "Invalid switch - /Q\r\n", 78, {}}),
    Name);

}  // namespace
}  // namespace gleantxt::e2e
