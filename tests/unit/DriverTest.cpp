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
  std::optional<std::string> console;  // nothing: not what the case is about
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

  EXPECT_EQ(RunProgram(fake), 0);
  if (c.console) {
    EXPECT_EQ(fake.console, *c.console);
  }
  if (c.created) {
    ASSERT_TRUE(fake.HasFile(c.created->first)) << c.created->first << "; console: " << fake.console;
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
        DriverCase{"Empty", "", kHelp},
        DriverCase{"BlanksAndTabs", " \t  \t", kHelp},
        DriverCase{"HelpSwitches", "/?", kHelp},
        DriverCase{"LowerCaseHelp", "/h", kHelp},
        DriverCase{"OnlyTwoBytesDecide", "/HELP", kHelp},
        DriverCase{"BufferThenHelp", "/B100 /?", kHelp},
        DriverCase{"HelpAfterBadNumberIsNeverReached", "/B40000 /?", kOverflow},
        DriverCase{"InvalidSwitch", "/x", "Invalid switch - /X\r\n"},
        DriverCase{"InvalidSwitchBeforeHelp", "/X /?", "Invalid switch - /X\r\n"},
        DriverCase{"LoneSlash", "/", "Invalid switch - /\r\n"},
        DriverCase{"SlashInsideAWord", "dir/file a b", "Invalid switch - DIR/FILE\r\n"},
        DriverCase{"SecondSwitchNamed", "/B10 /Q a b", "Invalid switch - /Q\r\n"},
        DriverCase{"FirstFailureEndsTheLoop", "/B40000 /X", kOverflow},
        DriverCase{"TypeMark", "/B1.5% a b", "Error 13 "},
        DriverCase{"BAloneIsAnEmptyBufferThenTooFewWords", "/B", kTooFew},
        DriverCase{"BufferWordIsZero", "/BUFFER", kTooFew},
        DriverCase{"NegativeBuffer", "/B-5 a b", "Error 5 "},
        DriverCase{"NegativeBufferBeforeTooFewWords", "/B-5", "Error 5 "},
        DriverCase{"NegativeBufferLaterReplaced", "/B-5 /B10", "File not found - /B-5\r\n"},
        DriverCase{"OneWord", "a", kTooFew},
        // A switch is still a word: with one name after it, it is the source.
        DriverCase{"SwitchWordCountsAsAWord", "/B100 a", "File not found - /B100\r\n"},
        // Which words became source and destination: a missing source is
        // named, an existing one converts into the last word.
        DriverCase{"PlainNames", "in.opl out.txt", "File not found - IN.OPL\r\n"},
        DriverCase{"ThreeNamesUseTheLastTwo", "a b c", "File not found - B\r\n"},
        DriverCase{"ThreeNamesConvertIntoTheLast", "a b c", "",
                   {{"C:\\WORK\\B", SourceWithParagraph(10)}}, {{"C:\\WORK\\C", LinesFor(10)}}},
        DriverCase{"BlankSplitsTheSwitch", "/B 2048 a b", "File not found - A\r\n"},
        DriverCase{"BlankSplitsTheSwitchDestination", "/B 2048 a b", std::nullopt,
                   {{"C:\\WORK\\A", SourceWithParagraph(10)}}, {{"C:\\WORK\\B", std::nullopt}}},
        DriverCase{"TenWordsKept", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", "File not found - W9\r\n"},
        DriverCase{"TenthWordIsTheDestination", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", "",
                   {{"C:\\WORK\\W9", SourceWithParagraph(10)}}, {{"C:\\WORK\\W10", LinesFor(10)}}},
        DriverCase{"EverySlotASwitch", "/B1 /B2 /B3 /B4 /B5 /B6 /B7 /B8 /B9 /B10 /X", "File not found - /B9\r\n"},
        DriverCase{"SwitchAfterNamesIsAName", "a b /B100", "File not found - B\r\n"},
        DriverCase{"SwitchAfterNamesKeepsTheDefault", "a b /B100", "",
                   {{"C:\\WORK\\B", SourceWithParagraph(500)}}, {{"C:\\B100", LinesFor(500)}}},
        DriverCase{"TwoSwitchesAreTheNames", "/B100 /B200", "File not found - /B100\r\n"},
        DriverCase{"LaterSwitchWins", "/B100 /B200", "",
                   {{"C:\\B100", SourceWithParagraph(150)}}, {{"C:\\B200", LinesFor(150)}}},
        DriverCase{"LaterSwitchWinsDownward", "/B200 /B100 src dst", kTooLong,
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", "AB\r\n"}}},
        DriverCase{"HexBuffer", "/B&HC8 src dst", "",
                   {{"C:\\WORK\\SRC", SourceWithParagraph(150)}}, {{"C:\\WORK\\DST", LinesFor(150)}}}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// A command tail is not cut: the last word, the destination, is used whole
// however long the words before it are.
TEST(DriverTailTest, LongTailKeepsTheLastWordWhole) {
  FakePlatform fake;
  fake.tail = std::string(200, 'x') + " src.opl destfile.txt";
  fake.AddFile("C:\\WORK\\SRC.OPL", SourceWithParagraph(10));
  EXPECT_EQ(RunProgram(fake), 0);
  EXPECT_EQ(fake.console, "");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\DESTFILE.TXT"), LinesFor(10));
}

}  // namespace
}  // namespace gleantxt
