#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/ConsoleTexts.h"

namespace gleantxt {
namespace {

using cases::kHelp;
using cases::kOverflow;
using cases::kTooFew;
using cases::kTooLongMessage;
using cases::LinesFor;
using cases::SourceWithParagraph;
const std::string& kTooLong = kTooLongMessage;

struct DriverCase {
  const char* name;
  std::string tail;
  int status;  // the exit status
  // On standard error, or for the help screen on standard output; nothing:
  // not what the case is about.
  std::optional<std::string> console;
  std::vector<std::pair<std::string, std::string>> files = {};
  // The file the run must create, with its bytes when they matter.
  std::optional<std::pair<std::string, std::optional<std::string>>> created = std::nullopt;
};

void PrintTo(const DriverCase& c, std::ostream* out) { *out << '"' << c.tail << '"'; }

class DriverTest : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverTest, EndsAsTheCommandLineSays) {
  const DriverCase& c = GetParam();
  FakePlatform fake;
  fake.tail = c.tail;
  for (const auto& [path, bytes] : c.files) fake.AddFile(path, bytes);

  EXPECT_EQ(RunProgram(fake), c.status);
  if (c.console) {
    const bool help = *c.console == kHelp;
    EXPECT_EQ(fake.output, help ? kHelp : "");
    EXPECT_EQ(fake.errors, help ? "" : *c.console);
  }
  if (c.created) {
    ASSERT_TRUE(fake.HasFile(c.created->first)) << c.created->first << "; errors: " << fake.errors;
    if (c.created->second) {
      EXPECT_EQ(fake.FileBytes(c.created->first), *c.created->second);
    }
  }
  // Whatever the end, nothing stays open and what start-up took is given back.
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.takeOvers, 1);
  EXPECT_EQ(fake.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, DriverTest,
    testing::Values(
        DriverCase{"Empty", "", 0, kHelp},
        DriverCase{"BlanksAndTabs", " \t  \t", 0, kHelp},
        DriverCase{"HelpSwitches", "/?", 0, kHelp},
        DriverCase{"LowerCaseHelp", "/h", 0, kHelp},
        DriverCase{"OnlyTwoBytesDecide", "/HELP", 0, kHelp},
        DriverCase{"BufferThenHelp", "/B100 /?", 0, kHelp},
        DriverCase{"HelpAfterBadNumberIsNeverReached", "/B40000 /?", 6, kOverflow},
        DriverCase{"InvalidSwitch", "/x", 78, "Invalid switch - /X\r\n"},
        DriverCase{"InvalidSwitchBeforeHelp", "/X /?", 78, "Invalid switch - /X\r\n"},
        DriverCase{"LoneSlash", "/", 78, "Invalid switch - /\r\n"},
        DriverCase{"SlashInsideAWord", "dir/file a b", 78, "Invalid switch - DIR/FILE\r\n"},
        DriverCase{"SecondSwitchNamed", "/B10 /Q a b", 78, "Invalid switch - /Q\r\n"},
        DriverCase{"FirstFailureEndsTheLoop", "/B40000 /X", 6, kOverflow},
        DriverCase{"TypeMark", "/B1.5% a b", 13, "Error 13 - Buffer size does not fit its type mark\r\n"},
        DriverCase{"BAloneIsAnEmptyBufferThenTooFewWords", "/B", 77, kTooFew},
        DriverCase{"BufferWordIsZero", "/BUFFER", 77, kTooFew},
        DriverCase{"NegativeBuffer", "/B-5 a b", 5, "Error 5 - Negative buffer size\r\n"},
        DriverCase{"NegativeBufferBeforeTooFewWords", "/B-5", 5, "Error 5 - Negative buffer size\r\n"},
        DriverCase{"NegativeBufferLaterReplaced", "/B-5 /B10", 53, "File not found - /B-5\r\n"},
        DriverCase{"OneWord", "a", 77, kTooFew},
        // A switch is still a word: with one name after it, it is the source.
        DriverCase{"SwitchWordCountsAsAWord", "/B100 a", 53, "File not found - /B100\r\n"},
        // Which words became source and destination: a missing source is
        // named, an existing one converts into the last word.
        DriverCase{"PlainNames", "in.opl out.txt", 53, "File not found - IN.OPL\r\n"},
        DriverCase{"ThreeNamesUseTheLastTwo", "a b c", 53, "File not found - B\r\n"},
        DriverCase{"ThreeNamesConvertIntoTheLast", "a b c", 0, "",
                   {{"C:\\WORK\\B", SourceWithParagraph(10)}}, {{"C:\\WORK\\C", LinesFor(10)}}},
        DriverCase{"BlankSplitsTheSwitch", "/B 2048 a b", 53, "File not found - A\r\n"},
        DriverCase{"BlankSplitsTheSwitchDestination", "/B 2048 a b", 79, std::nullopt,
                   {{"C:\\WORK\\A", SourceWithParagraph(10)}}, {{"C:\\WORK\\B", std::nullopt}}},
        DriverCase{"TenWordsKept", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", 53, "File not found - W9\r\n"},
        DriverCase{"TenthWordIsTheDestination", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", 0, "",
                   {{"C:\\WORK\\W9", SourceWithParagraph(10)}}, {{"C:\\WORK\\W10", LinesFor(10)}}},
        DriverCase{"EverySlotASwitch", "/B1 /B2 /B3 /B4 /B5 /B6 /B7 /B8 /B9 /B10 /X", 53, "File not found - /B9\r\n"},
        DriverCase{"SwitchAfterNamesIsAName", "a b /B100", 53, "File not found - B\r\n"},
        DriverCase{"SwitchAfterNamesKeepsTheDefault", "a b /B100", 0, "",
                   {{"C:\\WORK\\B", SourceWithParagraph(500)}}, {{"C:\\B100", LinesFor(500)}}},
        DriverCase{"TwoSwitchesAreTheNames", "/B100 /B200", 53, "File not found - /B100\r\n"},
        DriverCase{"LaterSwitchWins", "/B100 /B200", 0, "",
                   {{"C:\\B100", SourceWithParagraph(150)}}, {{"C:\\B200", LinesFor(150)}}},
        DriverCase{"LaterSwitchWinsDownward", "/B200 /B100 src dst", 79, kTooLong,
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", "AB\r\n"}}},
        DriverCase{"HexBuffer", "/B&HC8 src dst", 0, "",
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", LinesFor(150)}}}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// A command tail is not cut: the last word, the destination, is used whole
// however long the words before it are.
TEST(DriverTailTest, LongTailKeepsTheLastWordWhole) {
  FakePlatform fake;
  fake.tail = std::string(200, 'x') + " src.opl destfile.txt";
  fake.AddFile("C:\\WORK\\SRC.OPL", SourceWithParagraph(10));
  EXPECT_EQ(RunProgram(fake), 0);
  EXPECT_EQ(fake.errors, "");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\DESTFILE.TXT"), LinesFor(10));
}

}  // namespace
}  // namespace gleantxt
