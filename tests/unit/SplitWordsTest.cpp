// The DOS command tail split into at most ten words, upper-cased and as
// typed.

#include "driver/SplitWords.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace gleantxt {
namespace {

struct SplitCase {
  const char* name;
  std::string tail;
  // Expected words in upper case; their number is also the expected wordCount.
  std::vector<std::string> words;
  // Left empty where a case does not check the spelling as typed; the test then skips that
  // comparison.
  std::vector<std::string> typed;
};

// The quotes make blanks at either end of the tail visible in a failure message.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.tail << '"'; }

class SplitWordsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, StoresTheWordsUpperCasedAndAsTyped) {
  const SplitCase& c = GetParam();
  WordList list;
  SplitWords(c.tail, 10, list);
  // A wrong count ends the case here, before the slots are compared one by one.
  ASSERT_EQ(list.wordCount, static_cast<std::int16_t>(c.words.size()));
  for (std::size_t i = 0; i < c.words.size(); ++i) {
    // Slots count from 1 and the vector from 0: for "a\tb", Word(1) is compared with words[0],
    // "A".
    EXPECT_EQ(list.Word(static_cast<int>(i) + 1), c.words[i]) << "word " << i + 1;
    if (!c.typed.empty()) {
      EXPECT_EQ(list.Typed(static_cast<int>(i) + 1), c.typed[i]) << "word " << i + 1;
    }
  }
  // Every slot above the count stays empty: the driver reads the one after
  // the last word.
  for (int slot = list.wordCount + 1; slot <= kWordSlots; ++slot) {
    EXPECT_TRUE(list.Word(slot).empty()) << "slot " << slot;
  }
}

// Upper-casing is expected to change ASCII letters only: in HighBytesKept the t becomes T while
// the \xe9 bytes around it stay. In ControlBytesAreWordBytes the literal is broken before b
// because b is a hex digit and would otherwise be read as part of the \x0d escape.
INSTANTIATE_TEST_SUITE_P(
    Tails, SplitWordsTest,
    testing::Values(
        SplitCase{"Empty", "", {}, {}},
        SplitCase{"BlanksAndTabsOnly", "  \t \t  ", {}, {}},
        SplitCase{"SurroundingAndRepeatedBlanks", " in.opl   out.txt ", {"IN.OPL", "OUT.TXT"}, {"in.opl", "out.txt"}},
        SplitCase{"SingleTabSeparates", "a\tb", {"A", "B"}, {}},
        SplitCase{"LeadingTabMakesNoWord", "\ta b", {"A", "B"}, {}},
        SplitCase{"LowerCaseSwitch", "/b512", {"/B512"}, {"/b512"}},
        SplitCase{"HighBytesKept", "\x80\xff\xe9t\xe9", {"\x80\xff\xe9T\xe9"}, {}},
        SplitCase{"ControlBytesAreWordBytes", "a\x01\x0d" "b", {"A\x01\x0D" "B"}, {}},
        SplitCase{"NoQuoting", "\"my file\"", {"\"MY", "FILE\""}, {}},
        SplitCase{"EleventhWordEndsTheSplit", "1 2 3 4 5 6 7 8 9 10 11 12",
                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}},
        SplitCase{"TenthWordStoredWhole", "1 2 3 4 5 6 7 8 9 tenthword", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "TENTHWORD"}, {}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gleantxt
